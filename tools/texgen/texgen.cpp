/*
 * Bakes the planet cubemaps, sky images and rock textures into memory and appends them to a
 * BakeOutput. The work is split into jobs that share nothing but preassigned result slots, and
 * run_jobs spreads them over threads. Only after it returns does the calling thread walk the slots
 * in a fixed order and append to the output, so scheduling can't change the entry order. A failing
 * job therefore throws before anything has been appended.
 */
#include "tools/texgen/texgen.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tools/texgen/contact_sheet.h"
#include "tools/texgen/gen_flat.h"
#include "tools/texgen/gen_planet.h"

namespace zelvo::bake {

namespace {

// Mip chain of one face, each level compressed.
std::vector<std::vector<std::uint8_t>> compress_chain(const ImageF& level0, const PlanetCubemapSpec& spec) {
  std::vector<std::vector<std::uint8_t>> levels;
  std::vector<ImageF> chain = mip_chain(level0);
  for (const ImageF& level : chain) {
    std::vector<std::uint8_t> bytes = to_bytes(level, spec.srgb_mask);
    if (spec.format == BlockFormat::kBc1 && level.channels == 3) {
      // BC1 takes RGBA texels; the alpha is unused.
      std::vector<std::uint8_t> rgba(static_cast<std::size_t>(level.width) * level.height * 4, 255);
      // Texel 2, for example, moves from bytes 6-8 to 8-10, and byte 11 keeps the 255 fill.
      for (std::size_t i = 0; i < bytes.size() / 3; ++i) {
        for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = bytes[i * 3 + c];
      }
      // After the swap, the compress call below reads the same variable for both layouts.
      bytes.swap(rgba);
    }
    levels.push_back(compress_image(spec.format, bytes.data(), level.width, level.height));
  }
  return levels;
}

// Names one image twice, as pak entry and as loose file path; the dimensions are full size, before
// shrink is applied.
struct FlatImage {
  const char* entry;
  const char* loose;
  int width, height;
};

}  // namespace

namespace detail {

// Workers claim indices from a shared counter until it passes the end of the list. The calling
// thread is one of the workers, so a count of 1 starts no extra thread.
void run_jobs(std::vector<std::function<void()>>& jobs, int threads) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  const auto worker = [&] {
    for (;;) {
      // The atomic increment hands each index to a single worker, so no job runs twice.
      const std::size_t i = next.fetch_add(1);
      if (i >= jobs.size()) return;
      try {
        jobs[i]();
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        // Pushing the counter to the end stops further claims; jobs already running on other
        // workers still finish.
        next.store(jobs.size());
      }
    }
  };
  // With 19 jobs and 32 threads n is 19: 18 pool threads plus the caller. An empty list still
  // gives 1, and that worker returns at once.
  const int n = std::max(1, std::min(threads, static_cast<int>(jobs.size())));
  std::vector<std::thread> pool;
  for (int i = 1; i < n; ++i) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  // Every worker has been joined here, so reading failure needs no lock.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace detail

std::string face_entry_name(const char* cubemap, int face, int mip) {
  return std::string(cubemap) + ".face" + std::to_string(face) + ".mip" + std::to_string(mip);
}

// Shorthand for a full-size bake without contact sheets.
void bake_game_images(BakeOutput& out, int threads) {
  GameImageOptions options;
  options.threads = threads;
  bake_game_images(out, options);
}

void bake_game_images(BakeOutput& out, const GameImageOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  if (options.shrink < 0 || options.shrink > 6) throw std::invalid_argument("bake_game_images: shrink out of range");
  int threads = options.threads;
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  if (threads <= 0) threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  const int sh = options.shrink;
  const bool keep = !options.contact_sheet_dir.empty();

  const PlanetParams params = make_planet_params();
  const int detail = 1024 >> sh;

  // [cubemap][face][level] compressed bytes.
  std::array<std::array<std::vector<std::vector<std::uint8_t>>, 6>, 7> faces;
  ContactSheetInputs sheets;
  std::vector<std::function<void()>> jobs;

  for (int f = 0; f < 6; ++f) {
    // f is copied because the loop variable is gone when the job runs. The rest is captured by
    // reference and must outlive run_jobs.
    jobs.emplace_back([&, f] {
      PlanetFace pf = generate_planet_face(params, f, detail);
      // One generator call yields six of the maps, so they share a job. Each number indexes
      // kPlanetCubemaps; 1, the clouds, has its own jobs below.
      const std::pair<int, ImageF*> maps[] = {{0, &pf.albedo}, {2, &pf.spec_mask}, {3, &pf.water},
                                              {4, &pf.normal}, {5, &pf.vegetation}, {6, &pf.night}};
      for (const auto& [m, img] : maps) {
        // Guards the table against the generator: at shrink 1 the albedo must be 512 >> 1 = 256
        // wide.
        if (img->width != kPlanetCubemaps[m].size >> sh) throw std::logic_error("planet face size mismatch");
        faces[m][f] = compress_chain(*img, kPlanetCubemaps[m]);
        // The move empties the image, so it has to follow compression.
        if (keep) sheets.planet[m][f] = std::move(*img);
      }
    });
  }
  for (int f = 0; f < 6; ++f) {
    jobs.emplace_back([&, f] {
      ImageF clouds = generate_cloud_face(params, f, kPlanetCubemaps[1].size >> sh);
      faces[1][f] = compress_chain(clouds, kPlanetCubemaps[1]);
      if (keep) sheets.planet[1][f] = std::move(clouds);
    });
  }

  // The sky layers and the rocks, at the widths their loaders allow.
  const FlatImage flats[] = {
      {"sky.bg", "assets/bgs/Nebula Blue.png", 2048, 1024},
      {"sky.overlay", "assets/bgs/Nebula Aqua-Pink.png", 2048, 1024},
      {"sky.stars_big", "assets/bgs/Stars-Big_1_1_PC.png", 1024, 1024},
      {"sky.stars_small", "assets/bgs/Stars Small_1.png", 1024, 1024},
      {"asteroid.rock0", "assets/asteroids/1.jpg", 512, 512},
      {"asteroid.rock1", "assets/asteroids/2.jpg", 512, 512},
      {"asteroid.rock2", "assets/asteroids/3.jpg", 512, 512},
  };
  std::array<std::vector<std::uint8_t>, 7> flat_bytes;
  for (int i = 0; i < 7; ++i) {
    jobs.emplace_back([&, i] {
      const int w = flats[i].width >> sh, h = flats[i].height >> sh;
      ImageF img;
      switch (i) {
        case 0: img = generate_sky_bg(w, h); break;
        case 1: img = generate_sky_overlay(w, h); break;
        case 2: img = generate_stars(w, h, true); break;
        case 3: img = generate_stars(w, h, false); break;
        // Indices 4 to 6 become rocks 0 to 2; they are square, so the width is enough.
        default: img = generate_rock(i - 4, w); break;
      }
      flat_bytes[i] = i < 4 ? encode_png(img, i == 0) : encode_jpg(img, 92);
      if (keep) {
        ImageF* slot = i == 0 ? &sheets.sky_bg
                       : i == 1 ? &sheets.sky_overlay
                       : i == 2 ? &sheets.stars_big
                       : i == 3 ? &sheets.stars_small
                                : &sheets.rocks[i - 4];
        *slot = std::move(img);
      }
    });
  }

  // Blocks until the workers stop; the slots are complete only after this returns normally.
  detail::run_jobs(jobs, threads);

  std::size_t face_bytes = 0;
  for (int m = 0; m < 7; ++m) {
    const std::size_t levels = faces[m][0].size();
    for (std::size_t level = 0; level < levels; ++level) {
      // Faces vary fastest, so all six faces of mip 0 come before any of mip 1.
      for (int f = 0; f < 6; ++f) {
        // The size must be read before the blob is moved out below.
        face_bytes += faces[m][f][level].size();
        out.entries.push_back({face_entry_name(kPlanetCubemaps[m].name, f, static_cast<int>(level)),
                               std::move(faces[m][f][level])});
      }
    }
  }
  for (int i = 0; i < 7; ++i) {
    // The pak entry takes a copy and the loose file then takes the buffer; swapping these two
    // lines would leave the entry with a moved-from vector.
    out.entries.push_back({flats[i].entry, flat_bytes[i]});
    out.loose.push_back({flats[i].loose, std::move(flat_bytes[i])});
  }

  if (keep) write_contact_sheets(options.contact_sheet_dir, sheets);

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  spdlog::info("game images baked in {:.1f} s on {} threads ({} cubemap face blobs, {} bytes)", seconds, threads,
               out.entries.size() - 7, face_bytes);
}

}  // namespace zelvo::bake
