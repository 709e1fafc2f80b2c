// The ESRI ASCII grid reader: keyword lines (ncols, nrows, the lower-left node, cellsize and an
// optional no-data value) in that order, then the nodes row by row from the northern row down.
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "gridimport/GridImport.h"
#include "gridimport/HeaderLines.h"
#include "gridimport/Messages.h"
#include "gridimport/NodeText.h"
#include "gridimport/TextGridHeader.h"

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
};

// Reads the next header line when its keyword is one of the accepted ones.
bool ReadKeyLine(TextBlockReader& reader, std::initializer_list<std::string_view> keywords, double& value) {
  const auto line = reader.PeekLine(kMaxHeaderLineBytes);
  std::string key;
  if (!line || !ParseKeyValueLine(*line, key, value)) return false;
  const std::string lower = LowerCase(key);
  for (std::string_view keyword : keywords) {
    if (lower == keyword) {
      reader.ConsumeLine();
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
  return ReadKeyLine(reader, {"ncols"}, header.ncols) && ReadKeyLine(reader, {"nrows"}, header.nrows) &&
         ReadKeyLine(reader, {"xllcorner", "xllcenter"}, header.xll) &&
         ReadKeyLine(reader, {"yllcorner", "yllcenter"}, header.yll) &&
         ReadKeyLine(reader, {"cellsize"}, header.cellsize) && ReadNoDataLine(reader, header);
}

}  // namespace

int TGridImport::ReadEsriAsciiGrid(const std::string& path) {
  zmin = 1e38;
  zmax = -1e38;
  TextBlockReader reader;
  if (!reader.Open(path)) {
    Notify(std::string(messages::kErrorOpeningFile) + path);
    return kReaderFailed;
  }
  EsriHeader header;
  if (!ReadEsriHeader(reader, header)) return kReaderDeclined;
  nx = TruncatedCount(header.ncols);
  ny = TruncatedCount(header.nrows);
  xmin = header.xll;
  ymin = header.yll;
  dx = header.cellsize;
  dy = header.cellsize;

  formatCode = kFormatEsriAscii;
  if (!HeaderIsSound(path, GeometryFrom::Spacing)) return kReaderFailed;
  xrange = static_cast<double>(nx - 1u) * dx;
  xmax = xmin + xrange;
  yrange = static_cast<double>(ny - 1u) * dy;
  ymax = ymin + yrange;
  if (!AllocateNodes()) return kReaderFailed;

  blankCount = 0;
  NodeTally tally;
  const NodeTextFault fault = ReadNodeText(reader, reader.LinesConsumed() + 1, NodeLayout{data, nx, ny, true},
                                           EsriNodeRule{header.hasNoData, header.noData}, tally);
  if (fault) {
    Notify(NodeTextFaultMessage(path, fault, nx, ny));
    ReleaseNodes();
    return kReaderFailed;
  }
  blankCount = ClampedCount(tally.blanks);
  zmin = tally.zmin;
  zmax = tally.zmax;
  zrange = zmax - zmin;
  tally.stats.Finish(zmean, zstddev);
  return kReaderTook;
}

}  // namespace crustdens
