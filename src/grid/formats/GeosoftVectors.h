// Where the vectors of a Geosoft binary grid lie: one after another from byte 512, or, in a
// compressed grid, in blocks of whole vectors, each block deflated with zlib and found through the
// block table that follows the header. A compressed block is inflated once and kept while the
// vectors it holds are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "grid/source/GridFile.h"

namespace crustdens {

class GeosoftVectors {
 public:
  GeosoftVectors(GridFile& file, std::uint32_t ne, std::uint32_t nv, std::size_t elementBytes)
      : file_(file), ne_(ne), nv_(nv), elementBytes_(elementBytes) {}

  // Reads the block table of a compressed grid: empty when it is sound, otherwise why it is not.
  std::string ReadBlockTable();
  bool Compressed() const { return !offsets_.empty(); }

  // Reads count elements of vector v from element `from` on into out (count x the element size
  // bytes). In an uncompressed grid the elements may run on into the vectors that follow. False
  // when they cannot be read: arrived then holds the whole elements that came (uncompressed) and
  // why says what was wrong (compressed; empty for a file that ends early).
  bool ReadRun(std::uint32_t v, std::uint32_t from, std::size_t count, unsigned char* out,
               std::size_t& arrived, std::string& why);

 private:
  bool LoadBlock(std::uint32_t block, std::string& why);

  GridFile& file_;
  std::uint32_t ne_, nv_;
  std::size_t elementBytes_;
  std::uint32_t vectorsPerBlock_ = 0;
  std::vector<std::uint64_t> offsets_, sizes_;
  // The block inflated last.
  std::vector<unsigned char> inflated_, deflated_;
  std::int64_t loaded_ = -1;
};

}  // namespace crustdens
