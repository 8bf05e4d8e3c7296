#pragma once

#include <QByteArray>
#include <QStringList>

#include <vector>

// Case folding of a UTF-8 name: ASCII by table, other text through Unicode case folding.
QByteArray foldCase(const QByteArray& utf8);

// The order people number tracks in: case ignored, runs of digits compared by value
// ("Track 2" before "Track 10"). Ties fall back to the exact bytes so the order is total.
bool naturalLess(const QByteArray& foldedA, const QByteArray& foldedB);

// Sorts names in natural order and returns them as text that keeps every byte (LocalFiles). Each
// name's folded key is built once, outside the comparisons.
QStringList sortNaturally(std::vector<QByteArray> names);
