<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="parts.xsl"/>
  <xsl:template match="/publication"><items><xsl:apply-templates select="slide"/></items></xsl:template>
</xsl:stylesheet>
