#pragma once
// The two document classes through which every data file of the contest
// model is written and read.
//
// TFormattedXML is an XML document that writes indented text (one tab per
// nesting level, every element on a line of its own). Reading an attribute
// an element does not carry yields pugixml's null attribute, which is
// distinct from an empty one; the attribute rules in xml_attributes.h rely
// on that to apply defaults.
//
// TCompressedXML adds the compressed form: the UTF-8 text passed whole
// through zlib (RFC 1950: two-byte header, deflate data, Adler-32 check;
// default level, 32 KiB window) and nothing else, no magic number, no
// length. Streams always use the compressed form; files use it unless the
// name ends in ".xml" (any letter case), which selects plain text.
//
// Every writer: create the document, add the root element, let the owning
// object fill it, save. Every reader: create, load, find the root element
// among the top-level nodes by name, hand it to the owning object.
#include <istream>
#include <ostream>
#include <string>

#include <pugixml.hpp>

#include "platform/error.h"

namespace zelkor {

// Data that is not a complete, intact zlib stream. The message is zlib's.
class TDecompressionError : public Error {
 public:
  using Error::Error;
};

// Text that is not a well-formed XML document (also text cut short, and an
// empty text). The message is the parser's, with the offset it stopped at.
class TXMLParseError : public Error {
 public:
  using Error::Error;
};

class TFormattedXML {
 public:
  TFormattedXML() = default;
  virtual ~TFormattedXML() = default;
  TFormattedXML(const TFormattedXML&) = delete;
  TFormattedXML& operator=(const TFormattedXML&) = delete;

  pugi::xml_document& Document() { return FDoc; }
  const pugi::xml_document& Document() const { return FDoc; }

  // Appends a top-level element; the writers' root.
  pugi::xml_node AddRoot(const char* Name);
  // The first top-level element named Name (exact match), or a null node.
  [[nodiscard]] pugi::xml_node FindRoot(const char* Name) const;

  // Writes the plain form: UTF-8 text beginning with a declaration that
  // names the encoding UTF-8, indented with tabs.
  void SaveXML(std::ostream& Stream) const;
  // Parses a whole text, replacing the document's contents; the encoding is
  // detected from a byte-order mark or the declaration. Throws
  // TXMLParseError and leaves the document empty when the text is not
  // well-formed.
  void LoadXML(std::string Text);

  // Writes the plain form to a file (replacing it only once complete).
  virtual void SaveToFile(const std::string& FileName);
  // Parses a plain XML file.
  virtual void LoadFromFile(const std::string& FileName);

 private:
  // The parsed text lives as long as the document: nodes point into it.
  std::string FText;
  pugi::xml_document FDoc;
};

class TCompressedXML : public TFormattedXML {
 public:
  // Writes the compressed form at the stream's current position; the zlib
  // stream is finished when this returns. Throws Error when the stream
  // fails.
  void SaveToStream(std::ostream& Stream) const;
  // Reads one zlib stream from the current position, decompresses it and
  // parses the text. Throws TDecompressionError or TXMLParseError unchanged.
  void LoadFromStream(std::istream& Stream);

  // Plain form for ".xml" names, compressed form otherwise.
  void SaveToFile(const std::string& FileName) override;
  void LoadFromFile(const std::string& FileName) override;
};

// True when the file name's extension is ".xml" without regard to case.
[[nodiscard]] bool IsPlainXMLName(const std::string& FileName);

}  // namespace zelkor
