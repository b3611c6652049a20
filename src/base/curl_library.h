// libcurl, loaded when a network service first needs it rather than when a
// program starts: it brings some thirty libraries of its own (TLS, Kerberos,
// LDAP, SSH, …), whose loading and linking was a quarter of the start of a
// program that never goes online, such as a brevaan-invoke run.
#pragma once

#include <curl/curl.h>

#include <string>

namespace brevaan {

struct CurlLibrary {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_free) free;
};

// The library, loaded (and initialised) once; nullptr when it cannot be
// loaded, with the reason in `why` when given.
const CurlLibrary* curl_library(std::string* why = nullptr);

}  // namespace brevaan
