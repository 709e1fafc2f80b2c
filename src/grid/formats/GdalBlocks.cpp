// The blocks behind a GDAL raster band: its own, a VRT's sources' (a VRT of small blocks over a
// GeoTIFF of one strip decodes the strip), and a netCDF-4 variable's chunks over all dimensions.
#include "grid/formats/GdalBlocks.h"

#include <fmt/format.h>
#include <vrtdataset.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace crustdens {

namespace {

// VRTs over VRTs are followed this deep; GDAL itself refuses a VRT that reads itself.
constexpr int kMaxVrtDepth = 8;

// The side of the chunks the rechunking command suggests, in nodes.
constexpr std::uint64_t kSuggestedChunk = 512;

std::uint64_t ElementBytes(GDALRasterBand& band) {
  return static_cast<std::uint64_t>(GDALGetDataTypeSizeBytes(band.GetRasterDataType()));
}

// The band's own blocks, in the file path names.
DecodedBlocks OwnBlocks(GDALRasterBand& band, const std::string& path) {
  int blockX = 0, blockY = 0;
  band.GetBlockSize(&blockX, &blockY);
  const auto width = static_cast<std::uint64_t>(std::max(blockX, 1));
  const auto height = static_cast<std::uint64_t>(std::max(blockY, 1));
  const auto columns = static_cast<std::uint64_t>(std::max(band.GetXSize(), 0));
  DecodedBlocks blocks;
  blocks.blockBytes = width * height * ElementBytes(band);
  blocks.file = path;
  blocks.rowOfBlocksBytes = (columns + width - 1) / width * blocks.blockBytes;
  blocks.blockRows = static_cast<std::uint32_t>(std::min<std::uint64_t>(height, band.GetYSize()));
  return blocks;
}

// The file GDAL read the band's dataset from (a netCDF subdataset name is not a file name).
std::string FileOf(GDALRasterBand& band, const std::string& path) {
  GDALDataset* dataset = band.GetDataset();
  if (!dataset) return path;
  char** files = dataset->GetFileList();
  std::string file = files && files[0] ? files[0] : path;
  CSLDestroy(files);
  return file;
}

// A netCDF variable's chunk over every dimension, and the chunk sizes for the command.
void AddNetcdfChunks(GDALRasterBand& band, DecodedBlocks& blocks) {
  const char* variable = band.GetMetadataItem("NETCDF_VARNAME");
  if (!variable) return;
  blocks.netcdf = true;
  GDALDatasetUniquePtr dataset(
      GDALDataset::Open(blocks.file.c_str(), GDAL_OF_MULTIDIM_RASTER | GDAL_OF_READONLY));
  const std::shared_ptr<GDALGroup> root = dataset ? dataset->GetRootGroup() : nullptr;
  const std::shared_ptr<GDALMDArray> array = root ? root->OpenMDArray(variable) : nullptr;
  if (!array) return;
  const std::vector<std::shared_ptr<GDALDimension>>& dimensions = array->GetDimensions();
  const std::vector<GUInt64> chunk = array->GetBlockSize();
  if (chunk.size() != dimensions.size()) return;
  std::uint64_t bytes = ElementBytes(band);
  std::string chunking;
  for (std::size_t k = 0; k < dimensions.size(); ++k) {
    const std::uint64_t size = dimensions[k]->GetSize();
    // No chunk size: the variable is stored contiguously, read a part at a time. A chunk is
    // decoded whole even where it reaches past the dimension's end (an unlimited one).
    const std::uint64_t along = std::max<std::uint64_t>(chunk[k], 1);
    bytes = bytes > UINT64_MAX / along ? UINT64_MAX : bytes * along;
    const bool grid = k + 2 >= dimensions.size();
    chunking += fmt::format("{}{}/{}", k == 0 ? "" : ",", dimensions[k]->GetName(),
                            grid ? std::min(size, kSuggestedChunk) : 1);
  }
  blocks.rechunk = chunking;
  if (std::none_of(chunk.begin(), chunk.end(), [](GUInt64 c) { return c == 0; }))
    blocks.blockBytes = std::max(blocks.blockBytes, bytes);
}

DecodedBlocks BlocksOf(GDALRasterBand& band, const std::string& path, int depth) {
  DecodedBlocks blocks = OwnBlocks(band, path);
  auto* sourced = dynamic_cast<VRTSourcedRasterBand*>(&band);
  if (!sourced) {
    blocks.file = FileOf(band, path);
    AddNetcdfChunks(band, blocks);
    return blocks;
  }
  if (depth >= kMaxVrtDepth) return blocks;
  for (int k = 0; k < sourced->nSources; ++k) {
    VRTSource* source = sourced->papoSources[k];
    if (!source || !source->IsSimpleSource()) continue;
    GDALRasterBand* read = static_cast<VRTSimpleSource*>(source)->GetRasterBand();
    if (!read) continue;
    const std::string name = read->GetDataset() ? read->GetDataset()->GetDescription() : path;
    DecodedBlocks inner = BlocksOf(*read, name, depth + 1);
    // A strip of the VRT's rows reads a strip of each source's rows (at the same resolution).
    const std::uint64_t rowOfBlocks = std::max(blocks.rowOfBlocksBytes, inner.rowOfBlocksBytes);
    const std::uint32_t blockRows = std::max(blocks.blockRows, inner.blockRows);
    if (inner.blockBytes > blocks.blockBytes) blocks = inner;
    blocks.rowOfBlocksBytes = rowOfBlocks;
    blocks.blockRows = blockRows;
  }
  return blocks;
}

}  // namespace

DecodedBlocks DecodedBlocksOf(GDALRasterBand& band, const std::string& path) {
  return BlocksOf(band, path, 0);
}

BlockCacheRaise::BlockCacheRaise(std::uint64_t bytes) : before_(GDALGetCacheMax64()) {
  // The row of blocks, and room for the first blocks of the next row while its last are read.
  const auto needed = static_cast<GIntBig>(bytes + bytes / 8 + (std::uint64_t{16} << 20));
  if (needed <= before_) return;
  raised_ = needed;
  GDALSetCacheMax64(raised_);
}

BlockCacheRaise::~BlockCacheRaise() {
  // Unless someone else set it meanwhile.
  if (raised_ != 0 && GDALGetCacheMax64() == raised_) GDALSetCacheMax64(before_);
}
}  // namespace crustdens
