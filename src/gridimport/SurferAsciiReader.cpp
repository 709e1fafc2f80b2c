// The Surfer ASCII grid reader: a "DSAA" line, four lines of number pairs (counts, x limits,
// y limits, z limits), then the nodes row by row from the southern row up.
#include <array>

#include "gridimport/GridImport.h"
#include "gridimport/HeaderLines.h"
#include "gridimport/Messages.h"
#include "gridimport/NodeText.h"
#include "gridimport/TextGridHeader.h"

namespace crustdens {

int TGridImport::ReadSurferAsciiGrid(const std::string& path) {
  TextBlockReader reader;
  if (!reader.Open(path)) {
    Notify(std::string(messages::kErrorOpeningFile) + path);
    return kReaderFailed;
  }
  const auto first = reader.PeekLine(kMaxHeaderLineBytes);
  if (!first || !first->starts_with("DSAA")) return kReaderDeclined;
  reader.ConsumeLine();
  std::array<std::array<double, 2>, 4> pairs{};
  for (auto& pair : pairs) {
    const auto line = reader.PeekLine(kMaxHeaderLineBytes);
    if (!line || !ParseNumberPairLine(*line, pair[0], pair[1])) return kReaderDeclined;
    reader.ConsumeLine();
  }
  nx = TruncatedCount(pairs[0][0]);
  ny = TruncatedCount(pairs[0][1]);
  xmin = pairs[1][0];
  xmax = pairs[1][1];
  ymin = pairs[2][0];
  ymax = pairs[2][1];
  zmin = pairs[3][0];
  zmax = pairs[3][1];

  formatCode = kFormatSurferAscii;
  if (!HeaderIsSound(path, GeometryFrom::Limits)) return kReaderFailed;
  if (!DeriveFromLimits()) return kReaderFailed;

  blankCount = 0;
  blankValue = kSurferBlank;
  NodeTally tally;
  const NodeTextFault fault = ReadNodeText(
      reader, reader.LinesConsumed() + 1, NodeLayout{data, nx, ny, false}, SurferNodeRule{blankValue}, tally);
  if (fault) {
    Notify(NodeTextFaultMessage(path, fault, nx, ny));
    ReleaseNodes();
    return kReaderFailed;
  }
  blankCount = ClampedCount(tally.blanks);
  tally.stats.Finish(zmean, zstddev);
  return kReaderTook;
}

}  // namespace crustdens
