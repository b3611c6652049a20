// check_for_update (update.cpp): the release manifest, asked as a task.
#pragma once

namespace brevaan::shell {
class CommandTable;
}

namespace brevaan {
void register_update_commands(shell::CommandTable& table);
}
