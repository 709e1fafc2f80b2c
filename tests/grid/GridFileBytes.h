// Test helpers: grid files built byte by byte after the formats' byte tables (independent of the
// readers' own decoding), written to the build folder, and a recorder for the user's messages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "MessageLog.h"
#include "base/MessageSink.h"

namespace crustdens::test {

// Little-endian bytes appended field by field.
struct Bytes {
  std::vector<unsigned char> b;

  Bytes& Raw(std::string_view text) {
    for (char c : text) b.push_back(static_cast<unsigned char>(c));
    return *this;
  }
  Bytes& Int(std::uint64_t bits, int width) {
    for (int i = 0; i < width; ++i) b.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    return *this;
  }
  Bytes& I16(std::int16_t v) { return Int(static_cast<std::uint16_t>(v), 2); }
  Bytes& I32(std::int32_t v) { return Int(static_cast<std::uint32_t>(v), 4); }
  Bytes& F32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return Int(bits, 4);
  }
  Bytes& F64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return Int(bits, 8);
  }
  Bytes& Append(const Bytes& other) {
    b.insert(b.end(), other.b.begin(), other.b.end());
    return *this;
  }
  Bytes& PadTo(std::size_t size) {
    b.resize(size, 0);
    return *this;
  }
  Bytes Prefix(std::size_t size) const {
    Bytes cut;
    cut.b.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(size, b.size())));
    return cut;
  }
};

// Writes the bytes to a file of that name in the build folder and returns its path.
inline std::string WriteFile(const std::string& name, const Bytes& bytes) {
  const std::filesystem::path folder = std::filesystem::path(CRUSTDENS_BINARY_DIR) / "test-grids";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / name).string();
  // A new file rather than a truncated old one: the file system flushes a file truncated and
  // rewritten in place at every close, which makes thousands of small rewrites slow.
  std::filesystem::remove(path);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    if (!bytes.b.empty()) std::fwrite(bytes.b.data(), 1, bytes.b.size(), f);
    std::fclose(f);
  }
  return path;
}

inline Bytes ReadFileBytes(const std::string& path) {
  Bytes bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    unsigned char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      bytes.b.insert(bytes.b.end(), buffer, buffer + got);
    std::fclose(f);
  }
  return bytes;
}

// Surfer 6 binary: DSBB, counts, limits, then rows of floats from ylo (values row-major).
inline Bytes Surfer6(std::int16_t nx, std::int16_t ny, double xlo, double xhi, double ylo, double yhi,
                     double zlo, double zhi, const std::vector<float>& values) {
  Bytes bytes;
  bytes.Raw("DSBB").I16(nx).I16(ny).F64(xlo).F64(xhi).F64(ylo).F64(yhi).F64(zlo).F64(zhi);
  for (float v : values) bytes.F32(v);
  return bytes;
}

// Surfer 7 sections.
inline Bytes Surfer7Header() { return Bytes().Raw("DSRB").I32(4).I32(1); }

struct Surfer7Grid {
  std::int32_t rows = 2, columns = 3;
  double xLL = 0.0, yLL = 0.0, xSize = 1.0, ySize = 1.0, zMin = 0.0, zMax = 1.0, rotation = 0.0;
  double blank = 1.70141e38;
};

inline Bytes Surfer7GridSection(const Surfer7Grid& g) {
  return Bytes()
      .Raw("GRID")
      .I32(72)
      .I32(g.rows)
      .I32(g.columns)
      .F64(g.xLL)
      .F64(g.yLL)
      .F64(g.xSize)
      .F64(g.ySize)
      .F64(g.zMin)
      .F64(g.zMax)
      .F64(g.rotation)
      .F64(g.blank);
}

inline Bytes Surfer7DataSection(const std::vector<double>& values) {
  Bytes bytes;
  bytes.Raw("DATA").I32(static_cast<std::int32_t>(8 * values.size()));
  for (double v : values) bytes.F64(v);
  return bytes;
}

// A fault information section (two traces) and the data section with its vertices.
inline Bytes Surfer7Faults() {
  Bytes bytes;
  bytes.Raw("FLTI").I32(8).I32(2).I32(3);
  Bytes vertices;
  for (int i = 0; i < 3; ++i) vertices.F64(i).F64(-i);
  bytes.Raw("DATA").I32(static_cast<std::int32_t>(vertices.b.size())).Append(vertices);
  return bytes;
}

struct GeosoftHeader {
  std::int32_t es = 2, sf = 1, ne = 3, nv = 2, kx = 1;
  double de = 1.0, dv = 1.0, x0 = 0.0, y0 = 0.0, rot = 0.0, zbase = 0.0, zmult = 1.0;
};

// Geosoft binary: the 512-byte header, then NV vectors of NE 16-bit elements.
inline Bytes Geosoft(const GeosoftHeader& h, const std::vector<std::int16_t>& elements) {
  Bytes bytes;
  bytes.I32(h.es).I32(h.sf).I32(h.ne).I32(h.nv).I32(h.kx);
  bytes.F64(h.de).F64(h.dv).F64(h.x0).F64(h.y0).F64(h.rot).F64(h.zbase).F64(h.zmult).PadTo(512);
  for (std::int16_t k : elements) bytes.I16(k);
  return bytes;
}

}  // namespace crustdens::test
