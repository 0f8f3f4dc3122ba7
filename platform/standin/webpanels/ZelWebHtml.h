// The HTML tokenizer of the web panels (ZelWebHtml.cpp): what the host reads of a page's
// document itself, its title and its scripts in document order.
#pragma once

#include <string_view>

#include "ZelWebPage.h"

ZelWebDocument ZelWebParseHtml(std::string_view html);
