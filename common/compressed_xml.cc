/*
 * Writes and reads XML documents either as tab-indented UTF-8 text or as that same text passed
 * through one zlib stream, and the ".xml" extension of a file name picks between them. Saving
 * serialises through a pugixml writer. TStreamWriter hands the text straight to a stream, while
 * TDeflateWriter compresses it chunk by chunk and keeps any failure for Finish to raise. Loading
 * inflates the zlib stream whole into a string, then LoadXML parses that string in place, so the
 * document keeps the text alive. File saves go through an atomic writer that is committed only
 * after all content was written.
 */
#include "common/compressed_xml.h"

#include <zlib.h>

#include <cstring>
#include <iterator>
#include <sstream>
#include <vector>

#include "common/file_stream.h"

namespace zelkor {

namespace {

// pugixml is told not to write a declaration because both save paths write kDeclaration
// themselves, which gives them the same first line.
constexpr unsigned kFormat = pugi::format_indent | pugi::format_no_declaration;
constexpr const char* kIndent = "\t";
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// kChunk sizes the deflate output buffer and each inflate read and output step.
constexpr size_t kChunk = 64 * 1024;

// The parser's options: entities and character references decoded, line
// ends normalised; whitespace between elements is not kept as text.
constexpr unsigned kParse = pugi::parse_default;

// Hands the serialised text to an output stream.
class TStreamWriter : public pugi::xml_writer {
 public:
  explicit TStreamWriter(std::ostream& out) : out_(out) {}
  void write(const void* data, size_t size) override {
    out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

 private:
  std::ostream& out_;
};

// Compresses the serialised text on its way to the output stream, so that
// neither the whole text nor the whole compressed data is held at once.
class TDeflateWriter : public pugi::xml_writer {
 public:
  explicit TDeflateWriter(std::ostream& out) : out_(out), buf_(kChunk) {
    std::memset(&z_, 0, sizeof z_);
    if (deflateInit(&z_, Z_DEFAULT_COMPRESSION) != Z_OK) throw Error("zlib: cannot start compression");
  }
  ~TDeflateWriter() override { deflateEnd(&z_); }
  TDeflateWriter(const TDeflateWriter&) = delete;
  TDeflateWriter& operator=(const TDeflateWriter&) = delete;

  void write(const void* data, size_t size) override {
    // The writer interface cannot fail; a failure is kept and raised by
    // Finish.
    if (failed_) return;
    z_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z_.avail_in = static_cast<uInt>(size);
    Pump(Z_NO_FLUSH);
  }

  void Finish() {
    if (!failed_) {
      z_.next_in = nullptr;
      z_.avail_in = 0;
      Pump(Z_FINISH);
    }
    if (failed_) throw Error("cannot write the compressed document");
  }

 private:
  // Calls deflate while it fills the whole buffer, since a full buffer may mean more output is
  // waiting. With Z_FINISH it also loops until Z_STREAM_END, because the end of the stream can
  // take more than one call.
  void Pump(int flush) {
    int rc;
    do {
      z_.next_out = reinterpret_cast<Bytef*>(buf_.data());
      z_.avail_out = static_cast<uInt>(buf_.size());
      rc = deflate(&z_, flush);
      size_t produced = buf_.size() - z_.avail_out;
      if (produced > 0) out_.write(buf_.data(), static_cast<std::streamsize>(produced));
      // Once failed_ is set, write ignores all later text and Finish throws.
      if (!out_ || rc == Z_STREAM_ERROR) {
        failed_ = true;
        return;
      }
    } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }

  std::ostream& out_;
  std::vector<char> buf_;
  z_stream z_;
  bool failed_ = false;
};

// Reads one zlib stream from `in` and returns the decompressed bytes. Input
// read past the end of the zlib stream is given back to `in`.
std::string Inflate(std::istream& in) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) throw TDecompressionError("zlib: cannot start decompression");
  // Frees the zlib state on every way out, including each throw below.
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};

  std::string text;
  std::vector<char> input(kChunk);
  std::streambuf* source = in.rdbuf();
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0) {
      // Reads raw bytes from the stream buffer. Getting no bytes before Z_STREAM_END means the
      // compressed data was cut short.
      std::streamsize got = source ? source->sgetn(input.data(), static_cast<std::streamsize>(input.size())) : 0;
      if (got <= 0) {
        in.setstate(std::ios::eofbit);
        throw TDecompressionError("unexpected end of compressed data");
      }
      z.next_in = reinterpret_cast<Bytef*>(input.data());
      z.avail_in = static_cast<uInt>(got);
    }
    size_t old_size = text.size();
    // The output grows by kChunk per round and is trimmed to what inflate produced. For example,
    // 10,000 produced bytes leave avail_out at 55,536, so the string grows by 10,000.
    text.resize(old_size + kChunk);
    z.next_out = reinterpret_cast<Bytef*>(text.data() + old_size);
    z.avail_out = static_cast<uInt>(kChunk);
    rc = inflate(&z, Z_NO_FLUSH);
    text.resize(old_size + kChunk - z.avail_out);
    if (rc == Z_NEED_DICT) throw TDecompressionError("zlib: a preset dictionary is needed");
    // Z_BUF_ERROR only means no progress was possible this round, so another read follows instead
    // of a throw.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
      throw TDecompressionError(z.msg != nullptr ? z.msg : zError(rc));
  }
  // Give back what was read beyond the zlib stream.
  if (z.avail_in > 0) {
    // Bytes still unread in the last chunk belong to whatever follows the zlib stream. The code
    // seeks back by their count, or puts characters back one at a time when the buffer cannot
    // seek.
    std::streamoff extra = z.avail_in;
    if (source->pubseekoff(-extra, std::ios::cur, std::ios::in) == std::streampos(-1)) {
      for (std::streamoff i = 0; i < extra; ++i)
        if (source->sungetc() == std::char_traits<char>::eof()) break;
    }
  }
  return text;
}

}  // namespace

bool IsPlainXMLName(const std::string& FileName) {
  size_t slash = FileName.rfind('/');
  std::string base = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
  // Only the last path part counts. For example, "/x.xml/data" gives "data" and false, and "a.XML"
  // gives true.
  if (base.size() < 4) return false;
  std::string ext = base.substr(base.size() - 4);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".xml";
}

// --- TFormattedXML ---------------------------------------------------------

pugi::xml_node TFormattedXML::AddRoot(const char* Name) { return FDoc.append_child(Name); }

pugi::xml_node TFormattedXML::FindRoot(const char* Name) const {
  for (pugi::xml_node node : FDoc.children())
    if (node.type() == pugi::node_element && std::strcmp(node.name(), Name) == 0) return node;
  return pugi::xml_node();
}

void TFormattedXML::SaveXML(std::ostream& Stream) const {
  Stream << kDeclaration;
  TStreamWriter writer(Stream);
  FDoc.save(writer, kIndent, kFormat, pugi::encoding_utf8);
}

void TFormattedXML::LoadXML(std::string Text) {
  FDoc.reset();
  FText = std::move(Text);
  // The parse works inside FText, so FText is replaced before parsing and cleared together with
  // the document on failure.
  pugi::xml_parse_result result = FDoc.load_buffer_inplace(FText.data(), FText.size(), kParse);
  if (!result) {
    FDoc.reset();
    FText.clear();
    std::ostringstream msg;
    msg << "XML: " << result.description() << " at offset " << result.offset;
    throw TXMLParseError(msg.str());
  }
}

void TFormattedXML::SaveToFile(const std::string& FileName) {
  TAtomicFileWriter file(FileName);
  SaveXML(file.Stream());
  file.Commit();
}

void TFormattedXML::LoadFromFile(const std::string& FileName) {
  TFileReadStream file(FileName);
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // Reading stops at end or on error alike, so CheckError tells a failed read from a short file.
  file.CheckError();
  LoadXML(std::move(text));
}

// --- TCompressedXML --------------------------------------------------------

void TCompressedXML::SaveToStream(std::ostream& Stream) const {
  TDeflateWriter writer(Stream);
  // The declaration goes through the deflate writer so that it is part of the compressed text.
  writer.write(kDeclaration, std::strlen(kDeclaration));
  Document().save(writer, kIndent, kFormat, pugi::encoding_utf8);
  writer.Finish();
}

void TCompressedXML::LoadFromStream(std::istream& Stream) { LoadXML(Inflate(Stream)); }

void TCompressedXML::SaveToFile(const std::string& FileName) {
  if (IsPlainXMLName(FileName)) {
    TFormattedXML::SaveToFile(FileName);
    return;
  }
  TAtomicFileWriter file(FileName);
  try {
    SaveToStream(file.Stream());
  } catch (const Error&) {
    file.CheckError();  // the system's reason explains the failure better
    throw;
  }
  file.Commit();
}

void TCompressedXML::LoadFromFile(const std::string& FileName) {
  if (IsPlainXMLName(FileName)) {
    TFormattedXML::LoadFromFile(FileName);
    return;
  }
  TFileReadStream file(FileName);
  std::string text;
  try {
    text = Inflate(file);
  } catch (const TDecompressionError&) {
    file.CheckError();  // a read error explains the failure better
    throw;
  }
  LoadXML(std::move(text));
}

}  // namespace zelkor
