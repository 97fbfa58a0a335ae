#version 450 core
// Enemies read as danger: dark armoured facets over a core that glows in the
// enemy's saturated colour, every edge of every face burning brighter with
// each pulse, and hot magenta corners and rim that nothing friendly wears.
// A hit flashes the body white without erasing its facets.
// #include "common/frame.glsl"
// #include "common/lights.glsl"
// #include "common/shadow.glsl"
// #include "body_shading.glsl"

in vec3 vWorldPos;
in vec3 vNormal;
in vec3 vLocal;
in vec3 vLocalNormal;
flat in vec3 vLocalCorner;
flat in vec4 vColorPulse;
flat in float vFlash;

layout(location = 0) out vec4 oColor;

// The danger accent: the shield grid and the ship's accent are teal and blue,
// so an ice enemy (pale teal) needs a colour of its own to read as a threat.
const vec3 kThreatAccent = vec3(3.2, 0.35, 2.4);

// The solids are regular, so a face is a regular polygon around its normal.
// Only the skimmer's dodecahedron has pentagons: its face normals point at
// the icosahedron's corners, whose largest component is 0.85 (every
// triangle face of the other solids has 0.58 or 0.93).
int face_sides(vec3 ln) {
  vec3 a = abs(ln);
  float m = max(a.x, max(a.y, a.z));
  return (m > 0.75 && m < 0.9) ? 5 : 3;
}

struct FacePoint {
  float edge;    // distance to the nearest edge of the face (unit solid)
  float corner;  // distance to the nearest corner
};

// Where the point lies in its face's polygon, found from the face normal and
// one corner of the polygon.
FacePoint face_point(vec3 p, vec3 ln, vec3 corner) {
  float inr = dot(corner, ln);
  vec3 centre = ln * inr;
  vec3 c = corner - centre;
  float rho = max(length(c), 1e-4);
  vec3 e1 = c / rho;
  vec3 e2 = cross(ln, e1);
  vec3 q = p - ln * dot(p, ln);
  vec2 uv = vec2(dot(q, e1), dot(q, e2));
  float sides = float(face_sides(ln));
  float sector = 6.2831853 / sides;
  // Fold into the sector between two neighbouring corners.
  float ang = mod(atan(uv.y, uv.x), sector);
  float r = length(uv);
  vec2 f = r * vec2(cos(ang), sin(ang));
  float half_angle = 0.5 * sector;
  FacePoint fp;
  fp.edge = max(rho * cos(half_angle) - dot(f, vec2(cos(half_angle), sin(half_angle))), 0.0);
  fp.corner = min(length(f - vec2(rho, 0.0)), length(f - rho * vec2(cos(sector), sin(sector))));
  return fp;
}

void main() {
  // Drawn without culling and some solids wind both ways: face the viewer.
  vec3 v = body_safe_normalize(frame.eye - vWorldPos, vec3(0.0, 1.0, 0.0));
  vec3 n = body_safe_normalize(vNormal, v);
  if (dot(n, v) < 0.0) n = -n;
  vec3 l = frame.sun_dir;
  float ndl = max(dot(n, l), 0.0);
  float ndv = clamp(dot(n, v), 0.0, 1.0);
  vec3 h = body_safe_normalize(l + v, n);
  vec3 sun = body_sun_color() * sun_shadow(vWorldPos, n);

  // The enemy's colour pushed toward its strongest channel: through the tone
  // curve a warm colour otherwise washes out to peach.
  vec3 raw = max(vColorPulse.rgb, vec3(0.0));
  float peak = max(max(raw.r, raw.g), max(raw.b, 1e-4));
  vec3 glow = peak * pow(raw / peak, vec3(2.2));
  float pulse = 0.5 + 0.5 * vColorPulse.a;
  // Dark armour: a lit grey would turn the glow pastel.
  vec3 armour = vec3(0.018, 0.016, 0.02) + glow * 0.008;
  vec3 color = armour * (sun * ndl + body_ambient(vWorldPos, n) * 2.0);
  // A small, tight glint: a broad one lit whole facets flat and drowned
  // their edges.
  color += mix(vec3(1.0), glow / peak, 0.6) * pow(max(dot(n, h), 0.0), 90.0) * sun * 0.12;
  color += body_point_lights(vWorldPos, n, v, armour, 40.0, 0.3);

  // Facet edges: a line of about constant width on the solid, never thinner
  // than a pixel and a half, so a small enemy on screen still shows its edges.
  vec3 ln = body_safe_normalize(vLocalNormal, vec3(0.0, 1.0, 0.0));
  FacePoint fp = face_point(vLocal, ln, vLocalCorner);
  float width = max(0.07, fwidth(fp.edge) * 1.5);
  float edge = 1.0 - smoothstep(0.0, width, fp.edge);
  float corner = 1.0 - smoothstep(0.0, max(0.22, fwidth(fp.corner) * 3.0), fp.corner);
  // Kept mostly below 1 so the colour stays saturated; the edges and the
  // pulse peak go above it for the bloom.
  // The core shows through each facet by how squarely it faces the viewer
  // and the sun, so neighbouring facets differ and the body reads as solid.
  float sun_facing = lighting_uses_sun() ? ndl : 1.0;
  color += glow * (0.03 + 0.05 * pulse) * (0.35 + 0.65 * ndv) * (0.7 + 0.3 * sun_facing);
  color += glow * edge * (0.3 + 0.5 * pulse);
  color += glow * pow(1.0 - ndv, 3.0) * 0.1;
  // The danger accent: corners that burn magenta in place of the body's
  // colour, and a magenta rim, both throbbing with the pulse.
  color = mix(color, kThreatAccent * (0.35 + 0.65 * pulse), corner * 0.9);
  color += kThreatAccent * pow(1.0 - ndv, 2.0) * 0.2 * pulse;

  // The flash lights the body from the viewer: facets facing away stay
  // darker and the edges still show, so the body keeps its shape.
  float flash = clamp(vFlash / 0.35, 0.0, 1.0);  // seconds left of a 0.35 s flash
  float flash_light = (0.15 + 0.85 * ndv * ndv) * (1.0 - 0.7 * edge);
  color = color * (1.0 + flash) + vec3(1.0, 0.95, 0.9) * flash * flash_light;
  oColor = body_output(color, vWorldPos);
}
