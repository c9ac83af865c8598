// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace zelmarin {

// The text an HTML document shows, as far as finding an armored block in it needs: tags and
// comments are dropped, and so is what <script>, <style> and <title> hold; <br>, <p>, <div>,
// <tr>, <li>, <pre> and headings break the line; character references are decoded (&gt; &lt;
// &amp; &quot; &apos; &nbsp;, the first five also without their ';', and every numeric one
// such as &#62; or &#x3E;). The text is UTF-8 in and out, and never longer than the HTML.
std::string HtmlToText(std::string_view html);

} // namespace zelmarin
