// Asio's, its TLS layer's and Beast's own code, compiled once here rather
// than in every file that uses them: their templates stay in the headers.

#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
