<?xml version="1.0"?>
<!-- An external entity beside an internal one: neither is expanded, and
     the file the external one names is not read. -->
<!DOCTYPE xsl:stylesheet [
  <!ENTITY sep " - ">
  <!ENTITY secret SYSTEM "secret.txt">
]>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:template match="/">start&sep;&secret;end</xsl:template>
</xsl:stylesheet>
