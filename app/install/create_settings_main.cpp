// The installer's settings step: creates the settings key with its first values when it does not
// exist yet; an existing key is left exactly as it is. Exit code 0 when the key exists afterwards.
#include <cstdio>

#include "platform/settings_store.h"
#include "shell/startup.h"

int main() {
    if (vz::CreateSettingsKey(vz::InstallerSettingsValues()) && vz::SettingsKeyExists()) return 0;
    std::fprintf(stderr, "cannot create the settings file %s\n", vz::SettingsFilePath().c_str());
    return 1;
}
