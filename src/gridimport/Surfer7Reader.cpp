// Binary grid reader slot; this format is not read yet, so every file is declined.
#include "gridimport/GridImport.h"

namespace crustdens {

int TGridImport::ReadSurfer7Grid(const std::string&) { return kReaderDeclined; }

}  // namespace crustdens
