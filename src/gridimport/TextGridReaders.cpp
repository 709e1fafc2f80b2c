// Text grid reader slots; these formats are not read yet, so every file is declined.
#include "gridimport/GridImport.h"

namespace crustdens {

int TGridImport::ReadSurferAsciiGrid(const std::string&) { return kReaderDeclined; }
int TGridImport::ReadEsriAsciiGrid(const std::string&) { return kReaderDeclined; }

}  // namespace crustdens
