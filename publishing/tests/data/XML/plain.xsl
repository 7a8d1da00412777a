<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" indent="yes"/>
  <xsl:template match="/publication">
    <slides note="{note/@text}" place="{note/@place}">
      <xsl:for-each select="slide"><slide id="{@barcode}"><xsl:value-of select="@name"/></slide></xsl:for-each>
    </slides>
  </xsl:template>
</xsl:stylesheet>
