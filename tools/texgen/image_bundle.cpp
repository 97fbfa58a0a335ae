/*
 * Packs baked entries and loose files into one byte buffer and unpacks it again. Writing appends
 * fields through the put helpers; reading moves a cursor over the same fields in the same order
 * and checks every length against the bytes left before using it. A mismatch throws, and decoded
 * items reach the caller only after the whole buffer has been read.
 */
#include "tools/texgen/image_bundle.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace zelvo::bake {

namespace {

constexpr char kMagic[4] = {'Z', 'I', 'M', 'G'};
constexpr std::uint32_t kVersion = 1;

// Shifting out the low byte first fixes the layout whatever the host's byte order: 0x0102 is
// written as 02 01 00 00.
void put_u32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u64(std::vector<std::uint8_t>& b, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_item(std::vector<std::uint8_t>& b, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  put_u32(b, static_cast<std::uint32_t>(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  put_u64(b, bytes.size());
  b.insert(b.end(), bytes.begin(), bytes.end());
}

// Borrows the buffer and the source name, so both must outlive it. pos never passes the end of the
// buffer, because each advance follows a need() for the same amount.
struct Reader {
  const std::vector<std::uint8_t>& b;
  const std::string& source;
  std::size_t pos = 0;

  [[noreturn]] void fail(const char* what) const {
    throw std::runtime_error("damaged image bundle " + source + ": " + what + " at offset " + std::to_string(pos));
  }
  void need(std::uint64_t n) const {
    // Compares with what is left instead of adding n to pos: a huge 64-bit length would wrap the
    // sum and pass.
    if (n > b.size() - pos) fail("truncated");
  }
  std::uint64_t uint(int bytes) {
    need(static_cast<std::uint64_t>(bytes));
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(b[pos + i]) << (8 * i);
    pos += static_cast<std::size_t>(bytes);
    return v;
  }
  void item(std::string& name, std::vector<std::uint8_t>& bytes) {
    const std::uint64_t name_len = uint(4);
    need(name_len);
    if (name_len == 0) fail("empty name");
    name.assign(reinterpret_cast<const char*>(b.data() + pos), static_cast<std::size_t>(name_len));
    pos += static_cast<std::size_t>(name_len);
    const std::uint64_t size = uint(8);
    need(size);
    bytes.assign(b.begin() + static_cast<std::ptrdiff_t>(pos), b.begin() + static_cast<std::ptrdiff_t>(pos + size));
    pos += static_cast<std::size_t>(size);
  }
};

}  // namespace

std::vector<std::uint8_t> encode_image_bundle(const BakeOutput& out) {
  std::vector<std::uint8_t> b(kMagic, kMagic + 4);
  put_u32(b, kVersion);
  put_u32(b, static_cast<std::uint32_t>(out.entries.size()));
  for (const PakEntry& e : out.entries) put_item(b, e.name, e.bytes);
  put_u32(b, static_cast<std::uint32_t>(out.loose.size()));
  // The generic form uses forward slashes, so the stored path does not depend on the host's
  // separator.
  for (const LooseFile& f : out.loose) put_item(b, f.relative.generic_string(), f.bytes);
  return b;
}

void decode_image_bundle(const std::vector<std::uint8_t>& bytes, const std::string& source, BakeOutput& out) {
  Reader r{bytes, source};
  // Must come before the memcmp, which would read past the end of a shorter buffer.
  r.need(4);
  if (std::memcmp(bytes.data(), kMagic, 4) != 0) r.fail("bad magic");
  r.pos = 4;
  if (r.uint(4) != kVersion) r.fail("unknown version");
  // Collected here first, so a throw halfway through leaves the caller's output as it was.
  BakeOutput read;
  const std::uint64_t entries = r.uint(4);
  for (std::uint64_t i = 0; i < entries; ++i) {
    PakEntry e;
    r.item(e.name, e.bytes);
    read.entries.push_back(std::move(e));
  }
  const std::uint64_t loose = r.uint(4);
  for (std::uint64_t i = 0; i < loose; ++i) {
    std::string path;
    LooseFile f;
    r.item(path, f.bytes);
    f.relative = path;
    read.loose.push_back(std::move(f));
  }
  if (r.pos != bytes.size()) r.fail("trailing bytes");
  for (PakEntry& e : read.entries) out.entries.push_back(std::move(e));
  for (LooseFile& f : read.loose) out.loose.push_back(std::move(f));
}

}  // namespace zelvo::bake
