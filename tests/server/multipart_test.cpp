/*
 * Exercises the multipart/form-data reader on literal request bodies. multipartBoundary takes the
 * boundary from a Content-Type value, parseMultipart splits a body into parts at a given boundary,
 * and formFile covers both steps and then picks the part that has the wanted field name and a file
 * name. The results must be checked with ok() before a value is read, so the tests assert that
 * first. Error texts are compared whole, since the route tests expect the same words in HTTP
 * answers.
 */
#include "server/api/multipart.h"

#include <gtest/gtest.h>

using namespace quillmere::server::api;

// The media type is matched without regard to case, and a quoted boundary may hold spaces and
// colons: the second case yields a b:c without its quotes. A missing or empty boundary is an
// error, not an empty result.
TEST(Multipart, Boundary) {
  struct Case {
    const char* contentType;
    const char* want;  // nullptr: error
  } cases[] = {
      {"multipart/form-data; boundary=abc", "abc"},
      {"Multipart/Form-Data; charset=utf-8; boundary=\"a b:c\"", "a b:c"},
      {"multipart/form-data;boundary=----WebKitFormBoundary7MA4YWxkTrZu0gW", "----WebKitFormBoundary7MA4YWxkTrZu0gW"},
      {"multipart/form-data", nullptr},
      {"multipart/form-data; boundary=", nullptr},
      {"multipart/mixed; boundary=abc", nullptr},
      {"application/json", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto r = multipartBoundary(c.contentType);
    if (c.want) {
      ASSERT_TRUE(r.ok()) << c.contentType << ": " << r.error();
      EXPECT_EQ(*r, c.want);
    } else {
      EXPECT_FALSE(r.ok()) << c.contentType;
    }
  }
  EXPECT_EQ(multipartBoundary("text/plain").error(), "request content type is not multipart/form-data");
}

TEST(Multipart, PartsWithBinaryDataAndTrickyContent) {
  // The data holds CRLF, a delimiter-like line with another boundary and the
  // boundary text not at a line start: all of it is data.
  std::string data = "PK\x03\x04\r\n--XYZ\r\nnot a boundary: --B0UNDARY\r\n\x00\xff";
  data.push_back('\0');
  std::string body =
      "preamble to ignore\r\n"
      "--B0UNDARY\r\n"
      "Content-Disposition: form-data; name=\"title\"\r\n"
      "\r\n"
      "hello\r\n"
      "--B0UNDARY\r\n"
      "content-disposition: form-data; name=\"file\"; filename=\"a.doc\"\r\n"
      "Content-Type: application/octet-stream\r\n"
      "\r\n" +
      data +
      "\r\n--B0UNDARY\r\n"
      "Content-Disposition: form-data; name=\"empty\"; filename=\"\"\r\n"
      "\r\n"
      "\r\n--B0UNDARY--\r\n"
      "epilogue";
  auto parts = parseMultipart(body, "B0UNDARY");
  ASSERT_TRUE(parts.ok()) << parts.error();
  ASSERT_EQ(parts->size(), 3u);
  EXPECT_EQ((*parts)[0].name, "title");
  // A part without a filename parameter has no value here, while the third part's empty filename
  // gives a present, empty string. The two must stay distinct, as a field without a file name is
  // not a file to formFile.
  EXPECT_FALSE((*parts)[0].filename.has_value());
  EXPECT_EQ((*parts)[0].data, "hello");
  EXPECT_EQ((*parts)[1].name, "file");
  EXPECT_EQ((*parts)[1].filename, "a.doc");
  EXPECT_EQ((*parts)[1].contentType, "application/octet-stream");
  EXPECT_EQ(std::string((*parts)[1].data), data);
  EXPECT_EQ((*parts)[2].filename, "");
  EXPECT_EQ((*parts)[2].data, "");
}

// A backslash escapes a quote but is otherwise kept, so a Windows path arrives whole. The
// filename* form wins over filename when its charset is UTF-8, with %E6%8A%A5 decoded to the bytes
// E6 8A A5; with ISO-8859-1 the plain keep.doc stands.
TEST(Multipart, FileNames) {
  struct Case {
    std::string disposition;
    std::string want;
  } cases[] = {
      {R"(form-data; name="file"; filename="report.docx")", "report.docx"},
      {R"(form-data; name="file"; filename="C:\Users\me\a.doc")", R"(C:\Users\me\a.doc)"},
      {R"(form-data; name="file"; filename="say \"hi\".md")", R"(say "hi".md)"},
      {R"(form-data; name="file"; filename=plain.csv)", "plain.csv"},
      {R"(form-data; name="file"; filename="fallback.doc"; filename*=UTF-8''%E6%8A%A5%E5%91%8A.docx)",
       "\xE6\x8A\xA5\xE5\x91\x8A.docx"},
      {R"(form-data; name="file"; filename="keep.doc"; filename*=ISO-8859-1''x.doc)", "keep.doc"},
      {"form-data; name=\"file\"; filename=\"\xE6\x8A\xA5.docx\"", "\xE6\x8A\xA5.docx"},
  };
  for (const auto& c : cases) {
    std::string body = "--b\r\nContent-Disposition: " + c.disposition + "\r\n\r\nx\r\n--b--\r\n";
    auto f = formFile("multipart/form-data; boundary=b", body, "file");
    ASSERT_TRUE(f.ok()) << c.disposition << ": " << f.error();
    EXPECT_EQ(f->filename, c.want) << c.disposition;
    EXPECT_EQ(f->data, "x");
  }
}

TEST(Multipart, BareLineFeedsAreAccepted) {
  std::string body = "--b\nContent-Disposition: form-data; name=\"file\"; filename=\"a.md\"\n\n# hi\n--b--\n";
  auto f = formFile("multipart/form-data; boundary=b", body, "file");
  ASSERT_TRUE(f.ok()) << f.error();
  EXPECT_EQ(f->data, "# hi");
}

// An empty body and a body of just the closing delimiter fail differently: the first has no parts
// at all, the second ends properly but lacks the file. The line --bogus begins with --b, yet what
// follows makes it malformed.
TEST(Multipart, Errors) {
  const std::string ct = "multipart/form-data; boundary=b";
  struct Case {
    std::string contentType, body, want;
  } cases[] = {
      {"application/json", "{}", "request content type is not multipart/form-data"},
      {ct, "", "multipart: no parts"},
      {ct, "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\"\r\n\r\nunterminated",
       "multipart: unexpected end of body"},
      {ct, "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\"", "multipart: unexpected end of body"},
      {ct, "--b\r\nno colon here\r\n\r\nx\r\n--b--", "multipart: malformed part header"},
      {ct, "--bogus\r\n", "multipart: malformed delimiter"},
      // A field without a file name is a value, not a file.
      {ct, "--b\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nx\r\n--b--\r\n", "no such file"},
      {ct, "--b\r\nContent-Disposition: form-data; name=\"other\"; filename=\"a\"\r\n\r\nx\r\n--b--\r\n",
       "no such file"},
      {ct, "--b--\r\n", "no such file"},
  };
  for (const auto& c : cases) {
    auto f = formFile(c.contentType, c.body, "file");
    ASSERT_FALSE(f.ok()) << c.body;
    EXPECT_EQ(f.error(), c.want) << c.body;
  }
}

// Repeating one small part 1001 times must fail the whole parse, so a caller gets no partial list.
TEST(Multipart, PartCountIsBounded) {
  std::string body;
  for (int i = 0; i < 1001; ++i) body += "--b\r\nContent-Disposition: form-data; name=\"v\"\r\n\r\nx\r\n";
  body += "--b--\r\n";
  auto parts = parseMultipart(body, "b");
  ASSERT_FALSE(parts.ok());
  EXPECT_EQ(parts.error(), "multipart: too many parts");
}
