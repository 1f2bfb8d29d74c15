#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brelo {

// The rules of the feedback form, standard library only.

// Text without leading and trailing blanks, line breaks and control characters.
std::string TrimmedFeedbackText(std::string_view text);

// A mark's line: the English caption, followed by the shown caption in parentheses when the
// interface shows another text.
std::string MarkLine(std::string_view english, std::string_view shown);

// The "feedback" value: the selected mark's line and "\r" (at most one mark is selected), then
// the text.
std::string FeedbackValue(bool like, bool dislike, std::string_view likeShown,
                          std::string_view dislikeShown, std::string_view text);

// The address check, anchored to the whole text, case-sensitive.
bool ValidFeedbackAddress(std::string_view address);

// The version of the regular-expression library that makes the address check ("10.42").
std::string AddressCheckLibraryVersion();

using FormFields = std::vector<std::pair<std::string, std::string>>;

// The request's fields in their order; "email" only when an address is given.
FormFields FeedbackFields(std::string_view title, std::string_view version,
                          std::string_view feedback, std::string_view address);

// "application/x-www-form-urlencoded" in UTF-8: every byte but letters, digits and "-._~"
// percent-encoded, so that "+" and "&" in the text arrive as typed.
std::string FormBody(const FormFields& fields);

// The server took the feedback: its answer, lines joined again and trimmed of white space, is
// exactly "OK".
bool FeedbackAnswerIsSuccess(std::string_view body);

// Where the form posts: the maker's web address over HTTPS with the script's path.
std::string FeedbackAddress(std::string_view webAddress);

} // namespace brelo
