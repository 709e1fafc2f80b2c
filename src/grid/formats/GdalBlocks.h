// What GDAL decodes to read a raster band: a block (a GeoTIFF strip or tile, a netCDF chunk) is
// decoded whole to read any of its nodes, whichever file it is in. A VRT is read through its
// sources' blocks, and a netCDF-4 chunk spans its whole extent along the variable's other
// dimensions (time steps, say), which GDAL's two-dimensional block size does not show.
#pragma once

#include <gdal_priv.h>

#include <cstdint>
#include <string>

namespace crustdens {

struct DecodedBlocks {
  // The largest block decoded to read any node, in bytes, and the file that holds it.
  std::uint64_t blockBytes = 0;
  std::string file;
  // Where that file is netCDF: the chunk's dimensions, and the nccopy -c chunk sizes
  // that stores it in chunks of a few hundred nodes square, one step of any other dimension.
  bool netcdf = false;
  std::string rechunk;
  // The most bytes of blocks that one strip of rows across the whole band needs at once: the
  // blocks across it, each as tall as it is. A strip shorter than the blocks reads them again
  // with the next strip unless they are kept meanwhile.
  std::uint64_t rowOfBlocksBytes = 0;
  // The tallest block, in rows of the band read.
  std::uint32_t blockRows = 1;
};

// The blocks that reading band (of the raster opened from path) decodes, looking through a VRT to
// its sources' bands, and through GDAL's netCDF driver to the variable's chunks.
DecodedBlocks DecodedBlocksOf(GDALRasterBand& band, const std::string& path);

// While alive, GDAL's block cache holds at least `bytes` (and a little more), so that the blocks
// under a strip of rows stay decoded until the strips below them have read them too; the cache is
// what it was again after.
class BlockCacheRaise {
 public:
  explicit BlockCacheRaise(std::uint64_t bytes);
  ~BlockCacheRaise();
  BlockCacheRaise(const BlockCacheRaise&) = delete;
  BlockCacheRaise& operator=(const BlockCacheRaise&) = delete;

 private:
  GIntBig before_ = 0, raised_ = 0;
};

}  // namespace crustdens
