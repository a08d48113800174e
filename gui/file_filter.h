#pragma once
// Turns the dialog's file-open arguments into what QFileDialog takes.
#include <QString>

#include <string>

namespace velox {

// "Desc (*.BIN)|*.BIN|All (*.*)|*.*||" (pairs of description and patterns) or
// a bare pattern list becomes Qt's "Desc (*.BIN *.bin);;All (*.*)". Patterns
// are offered in upper and lower case too: file names here are case-sensitive.
QString QtFileFilter(const std::string& filter);
// The folder (and file name) the dialog opens at; a wildcard name such as
// "*.BIN" leaves only its folder.
QString FileDialogStartPath(const std::string& initialPath);

}  // namespace velox
