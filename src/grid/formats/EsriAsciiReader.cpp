// The ESRI ASCII grid reader: keyword lines (ncols, nrows, the lower-left cell's outer corner or its
// node, cellsize and an optional no-data value) in that order, then the nodes row by row from the
// northern row down.
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

#include "base/MessageSink.h"
#include "grid/FormatCode.h"
#include "grid/GridHeader.h"
#include "grid/HeaderChecks.h"
#include "grid/formats/FormatReaders.h"
#include "grid/source/GridFile.h"
#include "grid/source/HeaderLines.h"
#include "grid/source/NodeText.h"
#include "grid/source/ReaderOutcome.h"
#include "grid/source/TextGridHeader.h"
#include "grid/source/TextGridRows.h"

namespace crustdens {

namespace {

struct EsriHeader {
  double ncols = 0.0;
  double nrows = 0.0;
  double xll = 0.0;
  double yll = 0.0;
  double cellsize = 0.0;
  bool hasNoData = false;
  double noData = 0.0;
  // xll and yll name the outer corner of the lower-left cell (xllcorner, yllcorner) rather than
  // its node (xllcenter, yllcenter).
  bool xCorner = false, yCorner = false;
};

// Reads the next header line when its keyword is one of the accepted ones; which one goes to
// matched when asked.
bool ReadKeyLine(TextBlockReader& reader, std::initializer_list<std::string_view> keywords, double& value,
                 std::string* matched = nullptr) {
  const auto line = reader.PeekLine(kMaxHeaderLineBytes);
  std::string key;
  if (!line || !ParseKeyValueLine(*line, key, value)) return false;
  const std::string lower = LowerCase(key);
  for (std::string_view keyword : keywords) {
    if (lower == keyword) {
      reader.ConsumeLine();
      if (matched) *matched = lower;
      return true;
    }
  }
  return false;
}

// The no-data line is optional: a line that does not begin with its keyword is left for the
// nodes. GDAL writes "nan" as the no-data value of float grids.
bool ReadNoDataLine(TextBlockReader& reader, EsriHeader& header) {
  const auto line = reader.PeekLine(kMaxHeaderLineBytes);
  if (!line) return true;  // no nodes at all; the node loop reports it
  const HeaderPieces pieces = SplitHeaderLine(*line);
  if (LowerCase(pieces.first) != "nodata_value") {
    // Any other keyword here is a header this reader does not know.
    double node = 0.0;
    return pieces.count == 0 ||
           ParseNodeToken(pieces.first.data(), pieces.first.data() + pieces.first.size(), node);
  }
  if (pieces.count < 2) return false;
  if (LowerCase(pieces.second) == "nan") {
    header.noData = std::numeric_limits<double>::quiet_NaN();
  } else if (!ParseHeaderNumber(pieces.second, header.noData)) {
    return false;
  }
  header.hasNoData = true;
  reader.ConsumeLine();
  return true;
}

bool ReadEsriHeader(TextBlockReader& reader, EsriHeader& header) {
  std::string x, y;
  if (!(ReadKeyLine(reader, {"ncols"}, header.ncols) && ReadKeyLine(reader, {"nrows"}, header.nrows) &&
        ReadKeyLine(reader, {"xllcorner", "xllcenter"}, header.xll, &x) &&
        ReadKeyLine(reader, {"yllcorner", "yllcenter"}, header.yll, &y) &&
        ReadKeyLine(reader, {"cellsize"}, header.cellsize) && ReadNoDataLine(reader, header)))
    return false;
  header.xCorner = x == "xllcorner";
  header.yCorner = y == "yllcorner";
  return true;
}

}  // namespace

ReaderOutcome OpenEsriAsciiRows(std::unique_ptr<GridFile>& file, const MessageSink& sink) {
  auto reader = std::make_unique<TextBlockReader>(*file);
  EsriHeader esri;
  if (!ReadEsriHeader(*reader, esri)) return ReaderOutcome::Declined();
  GridHeader header;
  header.formatCode = kFormatEsriAscii;
  header.zmin = 1e38;
  header.zmax = -1e38;
  // The format's cells are squares of cellsize around their nodes, as GDAL reads it: a corner
  // lies half a cell outside the first node.
  header.xmin = esri.xCorner ? esri.xll + 0.5 * esri.cellsize : esri.xll;
  header.ymin = esri.yCorner ? esri.yll + 0.5 * esri.cellsize : esri.yll;
  header.dx = esri.cellsize;
  header.dy = esri.cellsize;
  const std::string path = file->Path();
  if (!TakeNodeCounts(esri.ncols, esri.nrows, header, path, sink) ||
      !HeaderIsSound(header, path, GeometryFrom::Spacing, sink)) {
    return ReaderOutcome::Failed();
  }
  header.DeriveFromSpacing();
  return ReaderOutcome::Took(std::make_unique<TextGridRows>(std::move(file), std::move(reader), sink, header,
                                                            true, EsriNodeRule{esri.hasNoData, esri.noData},
                                                            true));
}

}  // namespace crustdens
