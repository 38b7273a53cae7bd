#pragma once

#include <QString>

// What the report's tests read from the page.
namespace PageScripts
{
// The names of the items the current view shows: a table's first cell, a note's heading, a
// tile's name, each without the "Deleted" mark.
inline const QString kShownNames = QStringLiteral(
    "[...document.querySelectorAll("
    "    '#results tbody td:first-child, #results article h3, #results .tile .name')]"
    "    .map((cell) => { const summary = cell.querySelector('summary') || cell;"
    "                     return summary.firstChild ? summary.firstChild.textContent : ''; })");

// Every address the page links to or loads, but the page's own views.
inline const QString kReferences =
    QStringLiteral("[...document.querySelectorAll('[href], [src]')]"
                   "    .map((node) => node.href || node.src)"
                   "    .filter((url) => url && !url.includes('#'))");

// The overview's table, a list of cells per row.
inline const QString kSummaryRows =
    QStringLiteral("[...document.querySelectorAll('table.summary tbody tr')]"
                   "    .map((row) => [...row.cells].map((cell) => cell.textContent))");
} // namespace PageScripts
