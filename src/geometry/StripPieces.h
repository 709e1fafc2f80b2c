// The volumes of the pieces of many strip squares of one shape at once, in loops the compiler turns
// into vector instructions: the squares along a south or north cell edge (a row of them), or along
// a west or east edge (one from each row). Each piece gets exactly the bits that
// SquareClipper::AddStripVolume gives it; a square one of whose pieces the boundary height crosses
// (or whose heights are not finite) is left to that function whole.
#pragma once

#include <cstdint>

#include "geometry/SquareClipping.h"

namespace crustdens {

// A strip shape as a list of pieces, each corner a node of the square or made on the edge between
// two of them: nodes are numbered SW 0, NW 1, SE 2, NE 3.
struct StripRecipe {
  struct Corner {
    int a = 0, b = 0;  // the edge's ends (a == b for a node)
    double f = 0.0;    // the fraction of the way from a
    bool made = false;
  };
  struct Piece {
    Corner corners[3];
    bool upper = false;  // of the square's upper triangle
    int solid = 0;       // its index into StripSolidAngles as a flat array of four
  };
  Piece pieces[2 * kMaxStripPieces];
  int count = 0;

  explicit StripRecipe(const StripShape& shape);
};

// What n <= kStripRun squares of one recipe add at height b: volumes[j * kStripRun + k] is piece j
// of square k when it lies wholly above b (+0 when wholly below or its triangle has a blank
// corner); slow[k] is 1 (otherwise 0) when square k must be weighed piece by piece from its rays.
// nodes[c] holds node c (SW, NW, SE, NE) of every square; solids[k * solidStride] the solid angles
// of square k (as a flat array of four).
void StripPieceVolumes(const StripRecipe& recipe, int n, const float* const (&nodes)[4], const double* solids,
                       int solidStride, double radius, double b, double* volumes, double* slow);

}  // namespace crustdens
