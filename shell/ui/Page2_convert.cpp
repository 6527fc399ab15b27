// Members of the main window that belong to conversion and cutting (the converter window itself
// comes through SetConverterWindowFactory). Their bodies are empty.
#include "shell/ui/Page2.h"

namespace vz {

void Page2::RunCutter() {}

}  // namespace vz
