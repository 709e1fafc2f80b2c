// The node text of the text grids: counting and converting free-format numbers separated by
// any white space, a batch of large blocks at a time converted in parallel, the nodes given in
// file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grid/BlankValues.h"
#include "grid/GridStatistics.h"
#include "grid/source/NodeScatter.h"
#include "grid/source/NodeTokens.h"
#include "grid/source/TextBlockReader.h"

namespace crustdens {

// How a value is judged. Surfer ASCII: values are read as floats; a value at or above
// blankValue is blank and kept as read. ESRI ASCII: values are read as doubles; a value within
// 1e-6 of the no-data value is blank and stored as kBlankNode. In both, a NaN is blank (stored
// as kBlankNode) and a non-blank value that no float holds is not a usable node.
struct SurferNodeRule {
  double blankValue = kSurferBlank;
};
struct EsriNodeRule {
  bool hasNoData = false;
  double noData = 0.0;
};

// What the nodes added up to. zmin and zmax cover the non-blank values (ESRI only) and start
// at 1e38 and -1e38.
struct NodeTally {
  NodeStatistics stats;
  std::uint64_t blanks = 0;
  double zmin = 1e38;
  double zmax = -1e38;
};

// Why the node text could not be read. node is the index (file order) of the node that is missing
// or unusable, line the 1-based line of the file it is on, token its text (cut short).
struct NodeTextFault {
  enum class Kind { kNone, kEndsEarly, kNotANumber };
  Kind kind = Kind::kNone;
  std::uint64_t node = 0;
  std::uint64_t line = 0;
  std::string token;
  explicit operator bool() const { return kind != Kind::kNone; }
};

// How the node text is read: in blocks of this many bytes (a token longer than a block is no
// number), converted by this many threads (0: one per processor, at most eight).
struct NodeTextOptions {
  std::size_t blockBytes = std::size_t{4} << 20;
  unsigned threads = 0;
};

// The nodes of a text grid, read from the reader's unconsumed text onward a batch of blocks at a
// time (one block per converting thread); text after the last node is not read. firstLine is the
// 1-based line number of the first unconsumed byte. The figures depend on the block size only,
// never on the number of threads.
class NodeTextStream {
 public:
  NodeTextStream(TextBlockReader& reader, std::uint64_t firstLine, std::uint64_t nodes,
                 const SurferNodeRule& rule, const NodeTextOptions& options = {});
  NodeTextStream(TextBlockReader& reader, std::uint64_t firstLine, std::uint64_t nodes,
                 const EsriNodeRule& rule, const NodeTextOptions& options = {});
  ~NodeTextStream();
  NodeTextStream(const NodeTextStream&) = delete;
  NodeTextStream& operator=(const NodeTextStream&) = delete;

  // The next nodes in file order (valid until the next call); none once all were read, or at the
  // first fault of the text (then Fault() says what).
  std::span<const float> Next();
  // The first node Next() will give.
  std::uint64_t NodesRead() const;
  const NodeTextFault& Fault() const;
  // What the nodes given so far add up to.
  const NodeTally& Tally() const;

  class Batches;  // the stream's working part, one per node rule

 private:
  std::unique_ptr<Batches> batches_;
};

// Reads all nx * ny nodes of the layout through a NodeTextStream into the layout's columns.
NodeTextFault ReadNodeText(TextBlockReader& reader, std::uint64_t firstLine, const NodeLayout& layout,
                           const SurferNodeRule& rule, NodeTally& tally, const NodeTextOptions& options = {});
NodeTextFault ReadNodeText(TextBlockReader& reader, std::uint64_t firstLine, const NodeLayout& layout,
                           const EsriNodeRule& rule, NodeTally& tally, const NodeTextOptions& options = {});

// Converts the tokens of text, which begins and ends at a separator or an end of the file and
// is followed in memory by kTokenPadding separators, as the nodes from firstNode on, in the
// calling thread; firstLine is the line text begins on. staged is scratch space, kept between
// calls. The building block of ReadNodeText.
NodeTextFault ConvertNodeBlock(std::string_view text, std::uint64_t firstNode, std::uint64_t firstLine,
                               const NodeLayout& layout, const SurferNodeRule& rule, NodeTally& tally,
                               std::vector<float>& staged);
NodeTextFault ConvertNodeBlock(std::string_view text, std::uint64_t firstNode, std::uint64_t firstLine,
                               const NodeLayout& layout, const EsriNodeRule& rule, NodeTally& tally,
                               std::vector<float>& staged);

// The message for a fault of the node text of the grid file at path.
std::string NodeTextFaultMessage(std::string_view path, const NodeTextFault& fault, std::uint32_t nx,
                                 std::uint32_t ny);

}  // namespace crustdens
