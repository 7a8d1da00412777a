<?xml version="1.0"?>
<!-- Looks up a document on the network: refused, and the output with it. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="/"><looked-up network="{count(document('http://127.0.0.1:9/x.xml')//*)}"/></xsl:template>
</xsl:stylesheet>
