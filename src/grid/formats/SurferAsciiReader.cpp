// The Surfer ASCII grid reader: a "DSAA" line, four lines of number pairs (counts, x limits,
// y limits, z limits), then the nodes row by row from the southern row up.
#include <array>

#include "base/MessageSink.h"
#include "grid/BlankValues.h"
#include "grid/FormatCode.h"
#include "grid/GridHeader.h"
#include "grid/HeaderChecks.h"
#include "grid/formats/FormatReaders.h"
#include "grid/source/GridFile.h"
#include "grid/source/HeaderLines.h"
#include "grid/source/ReaderOutcome.h"
#include "grid/source/TextGridHeader.h"
#include "grid/source/TextGridRows.h"

namespace crustdens {

// Declines while the text may still belong to another format, so that OpenWith rewinds the file
// and tries the next reader; once the four pairs have parsed, a bad header fails and ends the
// open.
ReaderOutcome OpenSurferAsciiRows(std::unique_ptr<GridFile>& file, const MessageSink& sink) {
  auto reader = std::make_unique<TextBlockReader>(*file);
  const auto first = reader->PeekLine(kMaxHeaderLineBytes);
  if (!first || !first->starts_with("DSAA")) return ReaderOutcome::Declined();
  reader->ConsumeLine();
  std::array<std::array<double, 2>, 4> pairs{};
  // Each line is consumed only after it parses, so the loop leaves the reader just past the z
  // limits, where the nodes begin.
  for (auto& pair : pairs) {
    const auto line = reader->PeekLine(kMaxHeaderLineBytes);
    if (!line || !ParseNumberPairLine(*line, pair[0], pair[1])) return ReaderOutcome::Declined();
    reader->ConsumeLine();
  }
  GridHeader header;
  header.formatCode = kFormatSurferAscii;
  // Pair 0 holds the counts, so a second pair line of "0 10" gives xmin 0 and xmax 10.
  header.xmin = pairs[1][0];
  header.xmax = pairs[1][1];
  header.ymin = pairs[2][0];
  header.ymax = pairs[2][1];
  header.zmin = pairs[3][0];
  header.zmax = pairs[3][1];
  const std::string path = file->Path();
  if (!TakeNodeCounts(pairs[0][0], pairs[0][1], header, path, sink) ||
      !HeaderIsSound(header, path, GeometryFrom::Limits, sink)) {
    return ReaderOutcome::Failed();
  }
  header.DeriveFromLimits();
  header.blankValue = kSurferBlank;
  // The same reader goes along with the file because it already stands past the header; moving the
  // pointer leaves the GridFile it was built on in place.
  return ReaderOutcome::Took(std::make_unique<TextGridRows>(std::move(file), std::move(reader), sink, header,
                                                            false, SurferNodeRule{header.blankValue}, false));
}

}  // namespace crustdens
