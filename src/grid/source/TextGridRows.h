// The rows of a text grid: the node text converted a batch at a time, whole rows handed on and a
// row cut by the end of a batch kept until its last nodes arrive. Nothing is sized by the header's
// counts: the rows held grow with the nodes that actually arrive.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "base/MessageSink.h"
#include "grid/GridHeader.h"
#include "grid/source/GridFile.h"
#include "grid/source/GridRowSource.h"
#include "grid/source/NodeText.h"
#include "grid/source/TextBlockReader.h"

namespace crustdens {

class TextGridRows final : public GridRowSource {
 public:
  // reader reads file, and its header lines are consumed; rule judges the nodes. With
  // statisticsSetZ, zmin and zmax are the nodes' (ESRI ASCII), otherwise the header's stay.
  template <class Rule>
  TextGridRows(std::unique_ptr<GridFile> file, std::unique_ptr<TextBlockReader> reader,
               const MessageSink& sink, const GridHeader& header, bool northFirst, const Rule& rule,
               bool statisticsSetZ)
      : GridRowSource(file->Path(), sink),
        file_(std::move(file)),
        reader_(std::move(reader)),
        nodes_(*reader_, reader_->LinesConsumed() + 1, static_cast<std::uint64_t>(header.nx) * header.ny,
               rule),
        statisticsSetZ_(statisticsSetZ) {
    header_ = header;
    northFirst_ = northFirst;
  }

 private:
  bool ReadRows(std::uint32_t first, std::uint32_t& rows, const float*& nodes) override;
  void FinishStatistics() override;

  std::unique_ptr<GridFile> file_;
  std::unique_ptr<TextBlockReader> reader_;
  NodeTextStream nodes_;
  bool statisticsSetZ_;
  std::vector<float> rows_;
  std::vector<float> partial_;  // the nodes of a row that a batch ended inside
};

}  // namespace crustdens
