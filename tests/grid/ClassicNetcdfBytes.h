// Classic netCDF files (CDF-1) written byte by byte, for the cases no netCDF writer produces on
// purpose: a grid stored longitude first, attributes of any type, a file cut inside its values.
// Every variable is of fixed size; values are written big-endian, padded to 4 bytes.
#pragma once

#include <bit>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace crustdens::test {

// The choice between text and numbers rests on values alone: a numeric attribute given an empty
// vector is written as a char attribute of length 0, whatever its type says.
struct NetcdfAttribute {
  NetcdfAttribute(std::string n, std::string t) : name(std::move(n)), text(std::move(t)) {}
  NetcdfAttribute(std::string n, std::vector<double> v, int t = 6)
      : name(std::move(n)), values(std::move(v)), type(t) {}
  std::string name;
  std::string text;            // a char attribute when values is empty
  std::vector<double> values;  // written as type
  int type = 6;                // 5 float, 6 double
};

struct NetcdfVariable {
  std::string name;
  // Names are looked up only when Bytes() runs, so a variable may be added before its dimensions.
  std::vector<std::string> dimensions;  // outermost first
  int type = 5;                         // 5 float, 6 double
  std::vector<NetcdfAttribute> attributes;
  // Row-major, the last dimension varying fastest. The stored size comes from this count, not from
  // the dimension lengths.
  std::vector<double> values;
};

class ClassicNetcdfBytes {
 public:
  // The order of the calls sets the ids that variables refer to. A length of 0 would mean the
  // record dimension in this format, so lengths must be positive.
  ClassicNetcdfBytes& Dimension(const std::string& name, std::uint32_t length) {
    dimensions_.push_back({name, length});
    return *this;
  }
  ClassicNetcdfBytes& Variable(NetcdfVariable v) {
    variables_.push_back(std::move(v));
    return *this;
  }

  std::string Bytes() const {
    std::string header = std::string("CDF\x01", 4);
    // The number of records, zero because no dimension is a record dimension.
    U32(header, 0);
    U32(header, 0x0A);
    U32(header, static_cast<std::uint32_t>(dimensions_.size()));
    for (const auto& [name, length] : dimensions_) {
      Name(header, name);
      U32(header, length);
    }
    // No global attributes: an empty list is two zero words.
    Attributes(header, {});
    // The variable list twice: once to learn its size, then with the offsets of the values.
    std::vector<std::uint32_t> begins(variables_.size(), 0);
    // Offsets take 4 bytes whatever their value, so the list built with zeros has its final
    // length, and start is where the first value will lie.
    const std::size_t start = header.size() + VariableList(begins).size();
    std::string data;
    for (std::size_t k = 0; k < variables_.size(); ++k) {
      begins[k] = static_cast<std::uint32_t>(start + data.size());
      Values(data, variables_[k].type, variables_[k].values);
    }
    return header + VariableList(begins) + data;
  }

  // Binary mode keeps bytes equal to a newline from being translated on platforms that do so.
  void Write(const std::string& path) const { std::ofstream(path, std::ios::binary) << Bytes(); }

 private:
  static void U32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>(v >> s & 0xFF));
  }
  // Counts from the start of out, so each string must begin at a multiple of 4 in the file. The
  // outer modulo makes 8 bytes take no padding, where 5 take 3.
  static void Pad(std::string& out) { out.append((4 - out.size() % 4) % 4, '\0'); }
  // The length excludes the padding: "lat" is the number 3, three letters and one zero byte, 8
  // bytes in all.
  static void Name(std::string& out, const std::string& name) {
    U32(out, static_cast<std::uint32_t>(name.size()));
    out += name;
    Pad(out);
  }
  static void Values(std::string& out, int type, const std::vector<double>& values) {
    for (double v : values) {
      if (type == 5) {
        // Taking the bits as an integer makes the output independent of the host's byte order.
        U32(out, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
      } else {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        U32(out, static_cast<std::uint32_t>(bits >> 32));
        U32(out, static_cast<std::uint32_t>(bits));
      }
    }
    Pad(out);
  }
  static void Attributes(std::string& out, const std::vector<NetcdfAttribute>& attributes) {
    U32(out, attributes.empty() ? 0 : 0x0C);
    U32(out, static_cast<std::uint32_t>(attributes.size()));
    for (const NetcdfAttribute& a : attributes) {
      Name(out, a.name);
      if (a.values.empty()) {
        // Type 2 is char. As with names, the count leaves out the padding: "degrees_north" counts
        // 13 and takes 16 bytes.
        U32(out, 2);
        U32(out, static_cast<std::uint32_t>(a.text.size()));
        out += a.text;
        Pad(out);
      } else {
        U32(out, static_cast<std::uint32_t>(a.type));
        U32(out, static_cast<std::uint32_t>(a.values.size()));
        Values(out, a.type, a.values);
      }
    }
  }
  std::uint32_t DimensionId(const std::string& name) const {
    for (std::size_t k = 0; k < dimensions_.size(); ++k) {
      if (dimensions_[k].first == name) return static_cast<std::uint32_t>(k);
    }
    return 0xFFFFFFFFu;
  }
  // begins needs one entry per variable, in the order of variables_, which is also the order
  // Bytes() lays out the values.
  std::string VariableList(const std::vector<std::uint32_t>& begins) const {
    std::string out;
    U32(out, 0x0B);
    U32(out, static_cast<std::uint32_t>(variables_.size()));
    for (std::size_t k = 0; k < variables_.size(); ++k) {
      const NetcdfVariable& v = variables_[k];
      Name(out, v.name);
      U32(out, static_cast<std::uint32_t>(v.dimensions.size()));
      for (const std::string& d : v.dimensions) U32(out, DimensionId(d));
      Attributes(out, v.attributes);
      U32(out, static_cast<std::uint32_t>(v.type));
      const std::uint32_t bytes = static_cast<std::uint32_t>(v.values.size()) * (v.type == 5 ? 4u : 8u);
      // The size must match what Values() appends: 35 floats give 140 bytes, already a multiple of
      // 4.
      U32(out, bytes + (4 - bytes % 4) % 4);
      U32(out, begins[k]);
    }
    return out;
  }

  // A dimension's position here is its id in the file.
  std::vector<std::pair<std::string, std::uint32_t>> dimensions_;
  std::vector<NetcdfVariable> variables_;
};

// A grid of nx x ny float nodes on lon / lat coordinate variables with the given attributes,
// z(lat, lon) or, longitude first, z(lon, lat); node (c, r) holds value(c, r) in both layouts.
template <class Value>
ClassicNetcdfBytes LonLatGrid(std::uint32_t nx, std::uint32_t ny, double x0, double y0, double d, Value value,
                              bool longitudeFirst = false,
                              std::vector<NetcdfAttribute> lonAttributes = {{"units", "degrees_east"}},
                              std::vector<NetcdfAttribute> latAttributes = {{"units", "degrees_north"}},
                              std::vector<NetcdfAttribute> zAttributes = {}) {
  NetcdfVariable lon{"lon", {"lon"}, 6, std::move(lonAttributes), {}};
  NetcdfVariable lat{"lat", {"lat"}, 6, std::move(latAttributes), {}};
  // Each position is computed from its index, so rounding does not build up along the axis.
  for (std::uint32_t c = 0; c < nx; ++c) lon.values.push_back(x0 + c * d);
  for (std::uint32_t r = 0; r < ny; ++r) lat.values.push_back(y0 + r * d);
  NetcdfVariable z{
      "z",
      longitudeFirst ? std::vector<std::string>{"lon", "lat"} : std::vector<std::string>{"lat", "lon"},
      5,
      std::move(zAttributes),
      {}};
  // The outer loop follows the first dimension of z. With nx = 3 and ny = 2, latitude first stores
  // (0,0), (1,0), (2,0), (0,1) and so on; longitude first stores (0,0), (0,1), (1,0) and so on.
  for (std::uint32_t outer = 0; outer < (longitudeFirst ? nx : ny); ++outer) {
    for (std::uint32_t inner = 0; inner < (longitudeFirst ? ny : nx); ++inner)
      z.values.push_back(longitudeFirst ? value(outer, inner) : value(inner, outer));
  }
  ClassicNetcdfBytes file;
  // lon is id 0 and lat id 1 in both layouts; only the order in which z lists them changes.
  file.Dimension("lon", nx).Dimension("lat", ny);
  file.Variable(std::move(lon)).Variable(std::move(lat)).Variable(std::move(z));
  return file;
}

}  // namespace crustdens::test
