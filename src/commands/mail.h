// The mail hand-off commands (mail.cpp): the document's PDF in the private
// mail folder, then the mail program and the PDF through the shell's opener.
// The hand-off itself is mail_handoff.h.
#pragma once

namespace brevaan::shell {
class CommandTable;
}

namespace brevaan {
void register_mail_commands(shell::CommandTable& table);
}
