<?xml version="1.0"?>
<!-- Looks up a file above the stylesheets' folder (not read) and one in it. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="/">
    <looked-up above="{count(document('../outside.xml')//*)}" inside="{count(document('labs.xml')//*)}"/>
  </xsl:template>
</xsl:stylesheet>
