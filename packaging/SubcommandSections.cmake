# Turns the subcommand part of crustdens(1), as help2man writes it from --help-all, into a
# SUBCOMMANDS section with one subsection a subcommand, its description first and its option
# lists as separate paragraphs. PAGE is the help2man output, rewritten in place.
file(READ "${PAGE}" text)
string(REPLACE "\nSubcommands:\n" "\n.SH SUBCOMMANDS\n.PP\n" text "${text}")
string(REGEX REPLACE "\n(\\.PP\n)?([a-z0-9\\\\-]+)\n\\.IP\n" "\n.SS \"crustdens \\2\"\n" text "${text}")
string(REGEX REPLACE "\n(\\.IP\n)?(Options|Positionals):\n" "\n.PP\n\\2:\n" text "${text}")
string(REGEX REPLACE "\n\\.IP\n(\\[Option Group: [^]\n]*\\])\n\\.IP\n" "\n.PP\n\\1\n.br\n" text "${text}")
file(WRITE "${PAGE}" "${text}")
