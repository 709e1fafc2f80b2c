// The recorded answers of a cell's questions.
#include "density/TopographyQuestions.h"

#include <limits>

namespace crustdens {

bool RecordedTopography::CellHasLand(double lon, double lat) const {
  for (std::size_t k = 0; k < questions_.size(); ++k) {
    const TopographyQuestion& q = questions_[k];
    // Coordinates are compared exactly, so the caller must pass the very doubles the question was
    // recorded with.
    if (q.landTest && q.lon == lon && q.lat == lat) return answers_[k].land;
  }
  // Not asked before: the cell is not given a density rather than one made up.
  return false;
}

double RecordedTopography::TopographyVolume(double lon, double lat, double b) const {
  for (std::size_t k = 0; k < questions_.size(); ++k) {
    const TopographyQuestion& q = questions_[k];
    // One cell can have volume questions at several heights, each its own entry, so the level must
    // match exactly too.
    if (q.volume && q.lon == lon && q.lat == lat && q.level == b) return answers_[k].volume;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

void RecordedTopography::SurfaceVolumes(double lon, double lat, const SurfaceLevels& levels,
                                        LevelVolumes& volumes) const {
  // Filled first, so that a missing level store or an unmatched set leaves not a number behind.
  volumes.fill(std::numeric_limits<double>::quiet_NaN());
  if (!levels_) return;
  for (const TopographyQuestion& q : questions_) {
    if (q.levelSet < 0 || q.lon != lon || q.lat != lat) continue;
    const auto set = static_cast<std::size_t>(q.levelSet);
    // A cell can have several sets, so the heights decide; levelSet indexes sets and answers
    // alike.
    if (levels_->sets[set] == levels) {
      volumes = levels_->answers[set];
      return;
    }
  }
}

}  // namespace crustdens
