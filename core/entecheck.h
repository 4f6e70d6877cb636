#pragma once
// The checks on the municipality's own data before it is saved.

#include <QString>
#include <QVariant>

#include <functional>

namespace entecheck {

// The messages, each after a carriage return; empty when the data may be saved.
QString problems(const std::function<QVariant(const QString &column)> &value);
// The warning shown for them.
QString warning(const QString &problems);

}  // namespace entecheck
