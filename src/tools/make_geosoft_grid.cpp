// Writes a Geosoft binary grid with 16-bit elements from a column of numbers on standard input
// (NaN for a blank node), byte by byte after the format's header table. Used to make test fixtures
// from a surface exported by another tool, e.g. `gmt grd2xyz surface.nc -ZBLa`.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Appends the low width bytes of bits, least significant first whatever the host's byte order:
// 0x0102 with width 2 goes out as 02 01.
void PutBytes(std::vector<unsigned char>& out, std::uint64_t bits, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

void PutInt32(std::vector<unsigned char>& out, std::int32_t value) {
  PutBytes(out, static_cast<std::uint32_t>(value), 4);
}

// Copies the bit pattern through memcpy, since a cast to an integer would drop the fraction.
void PutDouble(std::vector<unsigned char>& out, double value) {
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  PutBytes(out, bits, 8);
}

int Usage() {
  std::cerr
      << "usage: make_geosoft_grid NE NV KX DE DV X0 Y0 ZBASE ZMULT OUTPUT < values\n"
         "  values: NE*NV numbers, vector after vector; NaN is written as the blank -32767.\n"
         "  Each value must be an exact element: (z - ZBASE) * ZMULT a whole number in -32766..32767.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 11) return Usage();
  const std::int32_t ne = std::atoi(argv[1]);
  const std::int32_t nv = std::atoi(argv[2]);
  const std::int32_t kx = std::atoi(argv[3]);
  const double de = std::atof(argv[4]), dv = std::atof(argv[5]);
  const double x0 = std::atof(argv[6]), y0 = std::atof(argv[7]);
  const double zbase = std::atof(argv[8]), zmult = std::atof(argv[9]);
  std::vector<unsigned char> out;
  PutInt32(out, 2);  // ES: 2-byte elements
  PutInt32(out, 1);  // SF: signed
  PutInt32(out, ne);
  PutInt32(out, nv);
  PutInt32(out, kx);
  // Five 4-byte integers come before these seven doubles, so de starts at byte 20 and zmult ends
  // at byte 75.
  for (double value : {de, dv, x0, y0, 0.0, zbase, zmult}) PutDouble(out, value);
  // Zeros fill the rest of the header, so the first element sits at byte 512.
  out.resize(512, 0);
  std::string text;
  long count = 0;
  // Read as text because strtod accepts "NaN", and the error message can quote the input as given.
  while (std::cin >> text) {
    const double z = std::strtod(text.c_str(), nullptr);
    std::int32_t k = -32767;
    if (!std::isnan(z)) {
      const double scaled = (z - zbase) * zmult;
      // With ZBASE 10 and ZMULT 4, 10.25 scales to 1 and converts back to 10.25, while 10.3 scales
      // to about 1.2 and is refused. The lower limit keeps numbers off the blank's -32767;
      // infinities fail the range test.
      if (scaled != std::round(scaled) || scaled < -32766 || scaled > 32767 || scaled / zmult + zbase != z) {
        std::cerr << "make_geosoft_grid: " << text << " is not an exact 16-bit element\n";
        return 1;
      }
      k = static_cast<std::int32_t>(scaled);
    }
    PutBytes(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(k)), 2);
    ++count;
  }
  // Checked before the output is opened, so a wrong count leaves an existing file untouched.
  if (count != static_cast<long>(ne) * nv) {
    std::cerr << "make_geosoft_grid: read " << count << " values, expected " << static_cast<long>(ne) * nv
              << "\n";
    return 1;
  }
  std::FILE* file = std::fopen(argv[10], "wb");
  // fclose counts too, because buffered bytes may reach the disk only then.
  if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
    std::cerr << "make_geosoft_grid: cannot write " << argv[10] << "\n";
    return 1;
  }
  return 0;
}
