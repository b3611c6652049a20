// The commands of the data folder and the database state: onboarding,
// adopting an existing administration and reopening the database.
#include "shell/command_table.h"

namespace brevaan {

void register_onboarding_commands(shell::CommandTable& table) {}

}  // namespace brevaan
