// A reader of documents in the Rich Text Format, for the rich edit
// control: groups, character formatting (\b \i \ul \strike \fs \cf with
// the colour table, \plain), paragraphs (\par \line \tab \pard \ql \qc
// \qr \qj), escaped and hexadecimal characters (\\ \{ \} \~ \'hh \u with
// \uc). Font tables, style sheets, document information, pictures,
// objects and every "\*" destination are skipped: nothing but text is ever
// taken from a document, so an embedded object is never made. The reader
// is bounded by the text (and by a nesting depth); a truncated or broken
// document is read as far as it is sound.
#pragma once

#include <QTextCharFormat>
#include <QTextCursor>
#include <string>

namespace afx {

// Inserts the document's text with its formatting at `cursor`, starting
// from `base` (the control's default character format). The result is the
// number of characters read; 0 when `text` is not a Rich Text Format
// document (it does not begin with "{\rtf"), and then nothing is inserted.
int ReadRichText(const std::string& text, QTextCursor& cursor, const QTextCharFormat& base);

}  // namespace afx
