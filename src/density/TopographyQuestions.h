// What a cell's density asks of the grid, found before the grid is read, and the same questions
// answered afterwards from the pass over the grid: the cell is evaluated once against a recorder
// that notes each question (and says there is land, so that the volume a cell with land needs is
// asked too), and once against the answers. A land test and a volume of the same cell are one
// question, answered in one pass over its squares.
#pragma once

#include <span>
#include <vector>

#include "density/TopographyPass.h"
#include "geometry/GridTopography.h"

namespace crustdens {

class QuestionRecorder final : public TopographySource {
 public:
  explicit QuestionRecorder(std::vector<TopographyQuestion>& questions) : questions_(questions) {}
  // Level sets asked for go to levelSets.
  QuestionRecorder(std::vector<TopographyQuestion>& questions, std::vector<SurfaceLevels>& levelSets)
      : questions_(questions), levelSets_(&levelSets) {}

  bool CellHasLand(double lon, double lat) const override {
    TopographyQuestion& q = Of(lon, lat, [](const TopographyQuestion& q) { return !q.landTest; });
    q.landTest = true;
    return true;
  }
  double TopographyVolume(double lon, double lat, double b) const override {
    TopographyQuestion& q = Of(lon, lat, [](const TopographyQuestion& q) { return !q.volume; });
    q.volume = true;
    q.level = b;
    return 0.0;
  }
  // Needs the recorder made with level sets.
  void SurfaceVolumes(double lon, double lat, const SurfaceLevels& levels,
                      LevelVolumes& volumes) const override {
    TopographyQuestion& q =
        Of(lon, lat, [](const TopographyQuestion& q) { return !q.volume && q.levelSet < 0; });
    q.levelSet = static_cast<std::int32_t>(levelSets_->size());
    levelSets_->push_back(levels);
    volumes.fill(0.0);
  }

 private:
  // The cell's last question when it still has room, otherwise a new one.
  template <typename HasRoom>
  TopographyQuestion& Of(double lon, double lat, HasRoom hasRoom) const {
    if (questions_.empty() || questions_.back().lon != lon || questions_.back().lat != lat ||
        !hasRoom(questions_.back()))
      questions_.push_back({lon, lat});
    return questions_.back();
  }

  std::vector<TopographyQuestion>& questions_;
  std::vector<SurfaceLevels>* levelSets_ = nullptr;
};

// The answers to one cell's questions. A question it was not asked before (which a cell's
// evaluation, being the same twice, never asks) is answered with not a number, never with a
// made-up value.
class RecordedTopography final : public TopographySource {
 public:
  // levels: the run's level sets and their answers, which the questions' levelSet index.
  RecordedTopography(std::span<const TopographyQuestion> questions, std::span<const TopographyAnswer> answers,
                     const LevelQuestions* levels = nullptr)
      : questions_(questions), answers_(answers), levels_(levels) {}

  bool CellHasLand(double lon, double lat) const override;
  double TopographyVolume(double lon, double lat, double b) const override;
  void SurfaceVolumes(double lon, double lat, const SurfaceLevels& levels,
                      LevelVolumes& volumes) const override;

 private:
  std::span<const TopographyQuestion> questions_;
  std::span<const TopographyAnswer> answers_;
  const LevelQuestions* levels_;
};

}  // namespace crustdens
