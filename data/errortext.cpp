/*
 * Returns a Firebird error's own message, otherwise what() decoded locally.
 */
#include "errortext.h"

#include "data/firebird/fbapi.h"

QString errorText(const std::exception &e)
{
    if (auto *fbError = dynamic_cast<const fb::Error *>(&e))
        return fbError->message();
    return QString::fromLocal8Bit(e.what());
}
