// Placeholder so that the run links before the topography volume lands; every call throws.
// Removed when the real GridTopography.cpp is merged.
#include <stdexcept>

#include "geometry/GridTopography.h"

namespace crustdens {

GridTopography::GridTopography(double radius, const TGridImport& grid)
    : radius_(radius), grid_(grid), geometry_(radius) {
  throw std::logic_error("grid topography is not available in this build");
}
NodeWindow GridTopography::CellNodeWindow(double, double) const { return {}; }
bool GridTopography::CellHasLand(double, double) const { return false; }
double GridTopography::TopographyVolume(double, double, double) const { return 0.0; }

}  // namespace crustdens
