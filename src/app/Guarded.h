#pragma once
#include <QString>

#include <exception>
#include <functional>

namespace app {

// Raised when the user answers Cancel to a question that ends the whole command. It is deliberately not a
// std::exception, so that no handler that reports errors can show it by mistake; only guarded() knows it.
struct SilentAbort {};

// The text an error report shows: the exception's own message (UTF-8 from the layers below).
QString errorText(const std::exception& error);

// Runs one event handler the way the toolkit's message loop would: an error ends the handler, is shown in
// the default error box with its own text, and the program goes on; a silent abort ends it without a word.
// Gives true when the handler ran to its end.
bool guarded(const std::function<void()>& handler);

} // namespace app
