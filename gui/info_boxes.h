#pragma once
// The About box and the help box of the window.
#include <QString>

class QWidget;

namespace velox {

inline constexpr char kProgramName[] = "VELOXload";
// What a version field shows when the box has no value for it.
inline constexpr char kUnknownVersion[] = "PRE (?]";

// Modal About box: program, version, and the preloader and boot loader
// versions of the files loaded last. language: 0 German, 1 English.
void ShowAboutBox(QWidget* parent, const QString& preloadVersion, const QString& bootVersion,
                  int language);
// Modal help box with a short guide in the dialog's language.
void ShowHelpBox(QWidget* parent, int language);
QString HelpText(int language);

}  // namespace velox
