#pragma once
// The text a text edit changes: a plain string, or a secret whose every
// state lives in a SecretBytes. A change builds the secret's next value in a
// new SecretBytes of the exact size and drops the old one (which wipes it),
// so no block of the heap keeps an earlier state of a password.
//
// Both views borrow the caller's text, which must outlive them.

#include <cstddef>
#include <string>
#include <string_view>

namespace quobra {
class SecretBytes;
}

namespace quobra::toolkit {

class EditableText {
 public:
  virtual ~EditableText() = default;
  virtual std::string_view view() const = 0;
  // Replaces count bytes from `from` (both within the text) with `with`.
  virtual void replace(std::size_t from, std::size_t count, std::string_view with) = 0;
  // A secret: shown masked, never copied out, no undo kept.
  virtual bool secret() const = 0;
};

class PlainEditableText final : public EditableText {
 public:
  explicit PlainEditableText(std::string& text) : text_(text) {}
  std::string_view view() const override { return text_; }
  void replace(std::size_t from, std::size_t count, std::string_view with) override {
    text_.replace(from, count, with);
  }
  bool secret() const override { return false; }

 private:
  std::string& text_;
};

class SecretEditableText final : public EditableText {
 public:
  explicit SecretEditableText(SecretBytes& text) : text_(text) {}
  std::string_view view() const override;
  void replace(std::size_t from, std::size_t count, std::string_view with) override;
  bool secret() const override { return true; }

 private:
  SecretBytes& text_;
};

}  // namespace quobra::toolkit
