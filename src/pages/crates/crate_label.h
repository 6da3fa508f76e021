#pragma once
// How a crate's stored name is shown: the crate list, the page's title, the "Add to
// crate…" chooser and the questions and messages that name a crate. A name this program
// stored is already clean (clean_crate_name); one from a file another tool wrote may be
// anything, so it is shown as a kept one would be: every run of blanks and control
// characters one space, blanks around it dropped, longer than CRATE_NAME_LIMIT characters
// cut with "…", nothing left "Unnamed crate". The stored name is never changed here.

#include <QString>

class AppServices;

// The name to show, in the interface's language.
QString crate_label(AppServices& services, const QString& stored);
// The same, isolated for the text around it, so that a right-to-left name does not
// reorder the words or the quotation marks around it.
QString crate_label_isolated(AppServices& services, const QString& stored);
