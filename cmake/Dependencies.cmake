# Finds every library of the stack; a missing one stops the configure step
# with the Debian package that provides it.

function(arrabel_require found package what)
  if(NOT ${found})
    message(FATAL_ERROR
      "${what} was not found. Install the Debian package '${package}' "
      "(scripts/install-deps installs everything the build needs).")
  endif()
endfunction()

find_package(Threads REQUIRED)
find_package(PkgConfig QUIET)
arrabel_require(PKG_CONFIG_FOUND pkg-config "pkg-config")

find_package(GTest QUIET)
arrabel_require(GTest_FOUND "libgtest-dev and libgmock-dev" "GoogleTest")
find_package(benchmark QUIET)
arrabel_require(benchmark_FOUND libbenchmark-dev "Google Benchmark")

find_package(Qt6 QUIET COMPONENTS Core Gui Widgets PrintSupport Network Test)
arrabel_require(Qt6_FOUND qt6-base-dev "Qt 6 (Core, Gui, Widgets, PrintSupport, Network)")
find_package(Qt6 QUIET COMPONENTS Charts)
arrabel_require(Qt6Charts_FOUND qt6-charts-dev "Qt 6 Charts")
find_package(Qt6 QUIET COMPONENTS SerialPort)
arrabel_require(Qt6SerialPort_FOUND qt6-serialport-dev "Qt 6 SerialPort")

pkg_check_modules(ODBC QUIET IMPORTED_TARGET odbc)
arrabel_require(ODBC_FOUND unixodbc-dev "unixODBC")

find_file(ARRABEL_PSQLODBC psqlodbca.so
  PATHS /usr/lib/x86_64-linux-gnu/odbc /usr/lib/aarch64-linux-gnu/odbc /usr/lib/odbc /usr/local/lib
  NO_DEFAULT_PATH)
arrabel_require(ARRABEL_PSQLODBC odbc-postgresql "The PostgreSQL ODBC driver (psqlodbca.so)")

find_program(ARRABEL_PSQL psql)
arrabel_require(ARRABEL_PSQL postgresql-client "psql")
file(GLOB _pg_bindirs /usr/lib/postgresql/*/bin)
list(SORT _pg_bindirs COMPARE NATURAL ORDER DESCENDING)
find_program(ARRABEL_INITDB initdb PATHS ${_pg_bindirs} NO_DEFAULT_PATH)
arrabel_require(ARRABEL_INITDB postgresql "The PostgreSQL server (initdb)")
get_filename_component(ARRABEL_PG_BINDIR ${ARRABEL_INITDB} DIRECTORY)

find_package(TCL QUIET)
arrabel_require(TCL_FOUND tcl-dev "Tcl")
find_package(TIFF QUIET)
arrabel_require(TIFF_FOUND libtiff-dev "libtiff")
pkg_check_modules(GCAB QUIET IMPORTED_TARGET libgcab-1.0)
arrabel_require(GCAB_FOUND libgcab-dev "libgcab")
# The transfer tests read cabinets back with the outside readers.
find_program(ARRABEL_GCAB gcab)
arrabel_require(ARRABEL_GCAB gcab "The gcab program")
find_program(ARRABEL_CABEXTRACT cabextract)
arrabel_require(ARRABEL_CABEXTRACT cabextract "cabextract")
# The generators of expected files, checked against the kept files.
find_program(ARRABEL_PYTHON3 python3)
arrabel_require(ARRABEL_PYTHON3 python3 "Python 3")
find_package(LibXml2 QUIET)
arrabel_require(LibXml2_FOUND libxml2-dev "libxml2")
find_package(LibXslt QUIET)
arrabel_require(LIBXSLT_FOUND libxslt1-dev "libxslt")
find_package(CURL QUIET)
arrabel_require(CURL_FOUND libcurl4-openssl-dev "libcurl")
find_package(OpenSSL QUIET)
arrabel_require(OPENSSL_FOUND libssl-dev "OpenSSL")
pkg_check_modules(LIBZIP QUIET IMPORTED_TARGET libzip)
arrabel_require(LIBZIP_FOUND libzip-dev "libzip")
find_path(ARRABEL_ZINT_INCLUDE zint.h)
find_library(ARRABEL_ZINT_LIBRARY zint)
arrabel_require(ARRABEL_ZINT_LIBRARY libzint-dev "zint (barcode pictures)")
