#pragma once
// The text to show for a failure: a Firebird error's message as the server gave it, any other
// exception's own words.

#include <QString>

#include <exception>

QString errorText(const std::exception &e);
