/*
 * Converts the dialog's pipe-separated file filter into Qt's ";;"-joined filter string and picks
 * the folder the file dialog opens at. QtFileFilter decodes the text, drops blank trailing parts,
 * then reads either one description with patterns or a run of description/pattern pairs. Each
 * filter goes through OneFilter, which removes any pattern list already in the description and
 * appends the patterns together with their upper- and lower-case forms. When nothing usable
 * remains, the result is "*".
 */
#include "file_filter.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include "qt_dialog_host.h"

namespace velox {

namespace {

QStringList WithCaseVariants(const QStringList& patterns)
{
    QStringList all;
    // For "*.Bin" this gives "*.Bin *.BIN *.bin"; a pattern that is already all upper- or
    // lower-case adds only its other form, because duplicates are skipped.
    for (const QString& p : patterns)
        for (const QString& v : {p, p.toUpper(), p.toLower()})
            if (!all.contains(v)) all << v;
    return all;
}

QStringList SplitPatterns(const QString& patterns)
{
    // Semicolons and whitespace both separate patterns, so "*.BIN; *.HEX" gives two patterns.
    return patterns.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
}

// The description without a pattern list in parentheses at its end.
QString BareDescription(const QString& description)
{
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    return QString(description).remove(trailingPatterns).trimmed();
}

QString OneFilter(const QString& description, const QStringList& patterns)
{
    const QString joined = WithCaseVariants(patterns).join(QLatin1Char(' '));
    const QString bare = BareDescription(description);
    return bare.isEmpty() ? joined : QStringLiteral("%1 (%2)").arg(bare, joined);
}

}  // namespace

QString QtFileFilter(const std::string& filter)
{
    const QString text = DialogText(filter);
    QStringList parts = text.split(QLatin1Char('|'));
    while (!parts.isEmpty() && parts.last().trimmed().isEmpty()) parts.removeLast();
    if (parts.isEmpty()) return QStringLiteral("*");

    QStringList filters;
    if (parts.size() == 1) {
        // A single text: a description with its patterns in parentheses, or the patterns alone.
        static const QRegularExpression inParentheses(QStringLiteral("\\(([^()]*)\\)\\s*$"));
        // "Firmware (*.BIN)" takes its patterns from the parentheses and keeps the whole text as
        // the description; a bare "*.BIN" does not match and becomes a filter without a
        // description.
        const auto match = inParentheses.match(parts.first());
        const QString patterns = match.hasMatch() ? match.captured(1) : parts.first();
        filters << OneFilter(match.hasMatch() ? parts.first() : QString(), SplitPatterns(patterns));
    } else {
        // Parts run description, then patterns; an odd last part without patterns is ignored, and
        // so is a pair whose pattern text is blank.
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            const QStringList patterns = SplitPatterns(parts[i + 1]);
            if (!patterns.isEmpty()) filters << OneFilter(parts[i], patterns);
        }
    }
    return filters.isEmpty() ? QStringLiteral("*") : filters.join(QStringLiteral(";;"));
}

QString FileDialogStartPath(const std::string& initialPath)
{
    const QString path = DialogText(initialPath);
    if (path.isEmpty()) return path;
    const QFileInfo info(path);
    if (info.fileName().contains(QLatin1Char('*')) || info.fileName().contains(QLatin1Char('?')))
        return info.path();
    return path;
}

}  // namespace velox
