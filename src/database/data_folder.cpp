#include "database/data_folder.h"

namespace brevaan::db {

namespace {

constexpr std::string_view kNotAnsweringHead = "De map ";
constexpr std::string_view kNotAnsweringMark = " reageert niet.";

}  // namespace

std::string folder_not_answering_text(const std::string& folder) {
  return std::string(kNotAnsweringHead) + folder + std::string(kNotAnsweringMark) +
         " Staat de map op een netwerkschijf of een externe schijf, controleer dan of die bereikbaar is en "
         "probeer het opnieuw, of kies een andere map.";
}

bool is_folder_not_answering_text(std::string_view text) {
  return text.starts_with(kNotAnsweringHead) && text.find(kNotAnsweringMark) != std::string_view::npos;
}

}  // namespace brevaan::db
